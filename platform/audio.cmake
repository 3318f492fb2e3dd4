# The emulated Sound Blaster: the paced port bus, the DSP, the resampler and the SDL2 output.
find_package(SDL2 CONFIG)
if(NOT SDL2_FOUND)
  message(FATAL_ERROR "KELVANE needs SDL2 (Debian: libsdl2-dev). "
    "Install it, or configure with -DBUILD_KELVANE=OFF to build QUILLON alone.")
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(SOXR IMPORTED_TARGET soxr)
if(NOT SOXR_FOUND)
  message(FATAL_ERROR "KELVANE needs libsoxr (Debian: libsoxr-dev). "
    "Install it, or configure with -DBUILD_KELVANE=OFF to build QUILLON alone.")
endif()

add_library(platform_audio STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bus_timing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emulated_port_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sb_dsp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_audio_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_sound_card.cpp
)
target_include_directories(platform_audio PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_audio PUBLIC SDL2::SDL2 PRIVATE PkgConfig::SOXR project_flags)
