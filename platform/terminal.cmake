# The terminal: ncursesw renderer of the text screen, the keyboard, the real clock and the
# program's frame that restores the terminal on every way out.
set(CURSES_NEED_NCURSES TRUE)
set(CURSES_NEED_WIDE TRUE)
find_package(Curses)
if(NOT CURSES_FOUND)
  message(FATAL_ERROR "KELVANE needs ncursesw (Debian: libncurses-dev). "
    "Install it, or configure with -DBUILD_KELVANE=OFF to build QUILLON alone.")
endif()

add_library(platform_terminal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/curses_terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_dump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_colors.cpp
)
target_include_directories(platform_terminal PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(platform_terminal PUBLIC ${CURSES_INCLUDE_DIRS})
target_compile_definitions(platform_terminal PUBLIC NCURSES_WIDECHAR=1)
target_link_libraries(platform_terminal PUBLIC platform_services ${CURSES_LIBRARIES}
  PRIVATE project_flags)
