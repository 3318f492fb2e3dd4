#!/usr/bin/env bash
# Builds and runs the whole test suite: once as it ships and once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then runs the fuzzers briefly. Installs what is missing first.
# Benchmarks are built, not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}" tmux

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

# ---- KELVANE: fuzzing the start-up (libFuzzer) ---------------------------------------------------
# A build tree of its own, made with clang++ and instrumented throughout; the fuzzer runs for 30
# seconds from its seeds over a game directory in memory (identification, sample search, backup)
# and fails the test command on a crash, a hang or a broken invariant.
need_packages "${FUZZ_PACKAGES[@]}"
cmake -S . -B build-fuzz-kelvane -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVANE_FUZZ=ON -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=OFF -DWITH_SANITIZERS=OFF >/dev/null
cmake --build build-fuzz-kelvane -j"$jobs" --target kelvane_startup_fuzzer
mkdir -p build-fuzz-kelvane/corpus
build-fuzz-kelvane/tests/sound/fuzz/kelvane_startup_fuzzer -max_total_time=30 -timeout=10 \
  -print_final_stats=1 -artifact_prefix=build-fuzz-kelvane/ build-fuzz-kelvane/corpus \
  tests/sound/fuzz/seeds
# ---- end of KELVANE start-up fuzzing -------------------------------------------------------------
