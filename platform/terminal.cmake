# The terminal: ncursesw renderer of the text screen, the keyboard and the real clock.
add_library(platform_terminal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/curses_terminal.cpp
)
target_include_directories(platform_terminal PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(platform_terminal PRIVATE ${CURSES_INCLUDE_DIRS})
target_link_libraries(platform_terminal PUBLIC platform_services PRIVATE ${CURSES_LIBRARIES})
