# SPDX-License-Identifier: GPL-2.0-or-later
# The one convention of the test programs in tests/, kept here rather than repeated in each
# folder: the GoogleTest program of the folder tests/AREA (the folder's own name, also for
# tests/support/AREA) is AREA_tests, or AREA_PART_tests where a folder builds several, and its
# tests are registered with CTest as AREA.Suite.Test, so that `ctest -R '^AREA\.'` runs one
# folder's tests.
#
# add_test_suite([PART part] SOURCES source... [LIBRARIES library...]
#                [DEFINITIONS definition...] [DEPENDS target...]
#                [DISCOVERY_TIMEOUT seconds] [PROPERTIES name value...])
# builds that program from SOURCEs, linked with LIBRARYs and GoogleTest's main, with the compile
# DEFINITIONs; DEPENDS names the programs it runs, built before it; PROPERTIES go to each test.
include(GoogleTest)

function(add_test_suite)
  cmake_parse_arguments(PARSE_ARGV 0 SUITE "" "PART;DISCOVERY_TIMEOUT"
    "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;PROPERTIES")
  if(SUITE_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_test_suite: not understood: ${SUITE_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT SUITE_SOURCES)
    message(FATAL_ERROR "add_test_suite: no SOURCES")
  endif()
  get_filename_component(area "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  if(SUITE_PART)
    set(target ${area}_${SUITE_PART}_tests)
  else()
    set(target ${area}_tests)
  endif()

  add_executable(${target} ${SUITE_SOURCES})
  target_link_libraries(${target} PRIVATE ${SUITE_LIBRARIES} GTest::gtest_main)
  if(SUITE_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${SUITE_DEFINITIONS})
  endif()
  if(SUITE_DEPENDS)
    add_dependencies(${target} ${SUITE_DEPENDS})
  endif()

  set(discovery "")
  if(SUITE_DISCOVERY_TIMEOUT)
    list(APPEND discovery DISCOVERY_TIMEOUT ${SUITE_DISCOVERY_TIMEOUT})
  endif()
  if(SUITE_PROPERTIES)
    list(APPEND discovery PROPERTIES ${SUITE_PROPERTIES})
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${area}." ${discovery})
endfunction()
