# SPDX-License-Identifier: GPL-2.0-or-later
# install_man_page(SOURCE SECTION): installs the manual page SOURCE as NAME.SECTION.gz into
# man/manSECTION, compressed with gzip -9n as Debian ships manual pages.
#
# The page is filled in when it is installed, not when the project is configured: @BINDIR@ and
# @DOCDIR@ become the program and documentation directories under the prefix being installed to
# (the package's /usr, or the prefix of cmake --install), @PROJECT_VERSION@ the project's
# version.
find_program(GZIP_PROGRAM gzip REQUIRED)

function(install_man_page source section)
  get_filename_component(name "${source}" NAME)
  string(REGEX REPLACE "\\.[0-9]\\.in$" "" name "${name}")
  get_filename_component(source "${source}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  install(CODE "
    set(page_source \"${source}\")
    set(page_file \"${CMAKE_CURRENT_BINARY_DIR}/man/${name}.${section}\")
    set(page_destination \"${CMAKE_INSTALL_MANDIR}/man${section}\")
    set(page_bindir \"${CMAKE_INSTALL_BINDIR}\")
    set(page_docdir \"${CMAKE_INSTALL_DOCDIR}\")
    set(page_version \"${PROJECT_VERSION}\")
    set(page_gzip \"${GZIP_PROGRAM}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/fill_man_page.cmake\")
  ")
endfunction()
