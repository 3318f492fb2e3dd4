// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up on the shareware WAD of 4 MB, up to the first painted screen and the quit key,
// in-process on fake services.
#include <benchmark/benchmark.h>

#include "kelvane_harness.h"

namespace kelvane_test {
namespace {

void BM_StartUpToFirstScreen(benchmark::State& state) {
  testing_support::TempDir game;
  WriteGame(game.path(), WadKind::kShareware110);
  CurrentDirectory here(game.path());
  for (auto _ : state) {
    Program program(game.dir());
    program.keys.Type("q");
    if (program.k.Run() != 0) state.SkipWithError("the start-up did not reach the quit key");
    benchmark::DoNotOptimize(program.k.Sounds.SoundCount);
  }
}
BENCHMARK(BM_StartUpToFirstScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane_test

BENCHMARK_MAIN();
