# The emulated Sound Blaster: port bus, DSP and the SDL2 audio output.
add_library(platform_audio STATIC
  ${CMAKE_CURRENT_LIST_DIR}/host_sound_card.cpp
)
target_include_directories(platform_audio PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_audio PUBLIC SDL2::SDL2)
