# SPDX-License-Identifier: GPL-2.0-or-later
# Runs at install time for install_man_page(): fills in one manual page, compresses it and
# installs it. CMAKE_INSTALL_PREFIX is the prefix being installed to; file(INSTALL) adds DESTDIR.
foreach(dir page_destination page_bindir page_docdir)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(BINDIR "${page_bindir}")
set(DOCDIR "${page_docdir}")
set(PROJECT_VERSION "${page_version}")
configure_file("${page_source}" "${page_file}" @ONLY)
execute_process(COMMAND "${page_gzip}" -9nf "${page_file}" RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip ${page_file} failed: ${gzip_status}")
endif()
file(INSTALL DESTINATION "${page_destination}" TYPE FILE FILES "${page_file}.gz")
