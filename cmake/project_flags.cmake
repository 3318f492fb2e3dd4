# SPDX-License-Identifier: GPL-2.0-or-later
# project_flags: the warnings and, with WITH_SANITIZERS, AddressSanitizer and
# UndefinedBehaviorSanitizer, for the project's own code only (not for imported libraries).
#
# Every library and executable defined in the tree links it:
#     target_link_libraries(NAME PRIVATE project_flags)
# check_project_flags(), called at the end of the top-level CMakeLists.txt, stops the configure
# step naming every target that does not, so that no target is built without the warnings or,
# in the sanitizer build, without the sanitizers (a library built without them hides its faults
# from the sanitizer build's tests).
add_library(project_flags INTERFACE)
target_compile_options(project_flags INTERFACE -Wall -Wextra -Wpedantic)

option(WITH_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(WITH_SANITIZERS)
  target_compile_options(project_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_flags INTERFACE -fsanitize=address,undefined)
endif()

function(check_project_flags dir)
  set(missing "")
  set(dirs "${dir}")
  while(dirs)
    list(POP_FRONT dirs current)
    get_property(subdirs DIRECTORY "${current}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${current}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(libraries ${target} LINK_LIBRARIES)
      if(NOT "project_flags" IN_LIST libraries)
        list(APPEND missing ${target})
      endif()
    endforeach()
  endwhile()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "These targets do not link project_flags: ${missing}.\n"
      "Add target_link_libraries(NAME PRIVATE project_flags) to each.")
  endif()
endfunction()
