# SPDX-License-Identifier: GPL-2.0-or-later
# The libFuzzer targets of both editors, each built in a tree of its own configured with clang
# (the presets fuzz and fuzz-kelvane): QUILLON_FUZZ builds QUILLON's four (tests/graphic/fuzz),
# KELVANE_FUZZ KELVANE's start-up fuzzer (tests/sound/fuzz). Only clang has libFuzzer, so with
# another compiler the option is noted and nothing of it is built.
#
# BUILD_QUILLON_FUZZERS and BUILD_KELVANE_FUZZERS say whether the option is on and the compiler
# is clang; fuzz_instrument() and add_fuzzer() do the rest.
option(QUILLON_FUZZ "Build QUILLON's libFuzzer targets (clang only)" OFF)
option(KELVANE_FUZZ "Build KELVANE's libFuzzer target (clang only)" OFF)
foreach(editor QUILLON KELVANE)
  set(BUILD_${editor}_FUZZERS OFF)
  if(${editor}_FUZZ)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      set(BUILD_${editor}_FUZZERS ON)
    else()
      message(STATUS "${editor}_FUZZ needs clang: its fuzzers are not built")
    endif()
  endif()
endforeach()

# fuzz_instrument(EDITOR TARGET... [PRIVATE TARGET...]): where EDITOR's fuzzers are built, builds
# the libraries TARGET with libFuzzer's coverage and the sanitizers. PUBLIC, so that a fuzzer
# linking them is built and linked the same way; the TARGETs after PRIVATE get the options for
# their own code only (a library the fuzzers reach through another one).
function(fuzz_instrument editor)
  if(NOT BUILD_${editor}_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 INSTRUMENT "" "" "PRIVATE")
  set(options -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  foreach(target IN LISTS INSTRUMENT_UNPARSED_ARGUMENTS)
    target_compile_options(${target} PUBLIC ${options})
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endforeach()
  foreach(target IN LISTS INSTRUMENT_PRIVATE)
    target_compile_options(${target} PRIVATE ${options})
  endforeach()
endfunction()

# add_fuzzer(NAME SOURCE... LIBRARIES LIBRARY...): the libFuzzer program NAME (libFuzzer's
# main) from SOURCEs, linked with LIBRARYs, which fuzz_instrument() built for it.
function(add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZER "" "" "LIBRARIES")
  add_executable(${name} ${FUZZER_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${FUZZER_LIBRARIES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
