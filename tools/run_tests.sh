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
# The settings are given in full, so that a build tree the quick start made runs the tests too.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON \
  -DWITH_SANITIZERS=OFF >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DWITH_SANITIZERS=ON \
  -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs"

# --- QUILLON's fuzzers: each libFuzzer target runs for about 30 s on its seed corpus, all four
# at once, in a tree of their own built with clang (tests/graphic/fuzz/CMakeLists.txt).
if command -v clang++ >/dev/null; then
  CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_FUZZ=ON \
    -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs" --target quillon_fuzzers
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
CXX=clang++ cmake -S . -B build-fuzz-kelvane -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_FUZZ=ON \
  -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz-kelvane -j"$jobs" --target kelvane_startup_fuzzer
mkdir -p build-fuzz-kelvane/corpus
build-fuzz-kelvane/tests/sound/fuzz/kelvane_startup_fuzzer -max_total_time=30 -timeout=10 \
  -print_final_stats=1 -artifact_prefix=build-fuzz-kelvane/ build-fuzz-kelvane/corpus \
  tests/sound/fuzz/seeds
# --- end of KELVANE's fuzzer
