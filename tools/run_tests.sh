#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds and runs the whole test suite: once as it ships and once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then runs the fuzzers briefly. Installs what is missing first.
# Benchmarks are built, not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${TEST_PACKAGES_QUILLON[@]}" \
  "${TEST_PACKAGES_KELVANE[@]}"
# QUILLON's tests of real peers (Freedoom, chocolate-doom, ImageMagick) fail here instead of
# skipping when a peer is missing: the packages above are installed.
export QUILLON_REQUIRE_PEERS=1

jobs=$(nproc)
# The build trees are the presets of CMakePresets.json. A preset gives every setting, so that a
# build tree the quick start made runs the tests too; its test preset runs ctest with
# --output-on-failure and --no-tests=error, the sanitizer tree's with ASAN_OPTIONS and
# UBSAN_OPTIONS that stop at the first fault.
cmake --preset plain >/dev/null
cmake --build --preset plain -j"$jobs"
ctest --preset plain -j"$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

# --- QUILLON's fuzzers: each libFuzzer target runs for about 30 s on its seed corpus, all four
# at once, in a tree of their own built with clang (tests/graphic/fuzz/CMakeLists.txt).
if command -v clang++ >/dev/null; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j"$jobs"
  fuzz_pids=()
  for fuzz in ppm_reader:ppm png_reader:png picture_decoder:picture store:store; do
    mkdir -p "build-fuzz/corpus/${fuzz#*:}"
    build-fuzz/tests/graphic/fuzz/"fuzz_${fuzz%%:*}" -max_total_time=30 -print_final_stats=1 \
      "build-fuzz/corpus/${fuzz#*:}" "tests/graphic/fuzz/corpus/${fuzz#*:}" \
      >"build-fuzz/fuzz_${fuzz%%:*}.log" 2>&1 &
    fuzz_pids+=("$!")
  done
  fuzz_failed=0
  for pid in "${fuzz_pids[@]}"; do wait "$pid" || fuzz_failed=1; done
  for fuzz in ppm_reader png_reader picture_decoder store; do
    echo "fuzz_$fuzz: $(grep -m1 number_of_executed_units "build-fuzz/fuzz_$fuzz.log" || echo failed)"
  done
  if [ "$fuzz_failed" -ne 0 ]; then
    tail -n 40 build-fuzz/fuzz_*.log
    exit 1
  fi
else
  echo "clang++ not found: QUILLON's fuzzers not run"
fi
# --- end of QUILLON's fuzzers

# --- KELVANE's fuzzer: the start-up on a game directory in memory (identification, sample
# search, backup) runs for about 30 s from its seeds, in a tree of its own built with clang
# (tests/sound/fuzz/CMakeLists.txt). A crash, a hang or a broken invariant fails the command.
cmake --preset fuzz-kelvane >/dev/null
cmake --build --preset fuzz-kelvane -j"$jobs"
mkdir -p build-fuzz-kelvane/corpus
build-fuzz-kelvane/tests/sound/fuzz/kelvane_startup_fuzzer -max_total_time=30 -timeout=10 \
  -print_final_stats=1 -artifact_prefix=build-fuzz-kelvane/ build-fuzz-kelvane/corpus \
  tests/sound/fuzz/seeds
# --- end of KELVANE's fuzzer
