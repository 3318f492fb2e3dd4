// The emulated card's costs: port accesses a second on an unpaced bus, and the wall and CPU time
// of playing one second of sound (11,025 samples at Speed 50) on the real program's paced bus.
// The paced run uses SDL's dummy audio driver unless SDL_AUDIODRIVER says otherwise.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "emulated_port_bus.h"
#include "host_sound_card.h"
#include "sb_dsp.h"
#include "sound_blaster.h"

namespace {

class NullOutput : public platform::DacOutput {
 public:
  void Hold(std::uint64_t, std::int16_t level) override { benchmark::DoNotOptimize(level); }
};

void BM_UnpacedDacOutput(benchmark::State& state) {
  platform::EmulatedPortBus bus(nullptr);
  NullOutput output;
  platform::MappedDsp dsp(bus, 0x220, output);
  const std::int16_t speed = 50;
  kelvane::SoundBlaster card(bus, speed);
  card.DetectBlaster();
  card.SpeakerOn();
  std::uint8_t sample = 0;
  for (auto _ : state) card.OutputSample(sample++);
  state.SetItemsProcessed(state.iterations() * (6 + speed + 2));  // port accesses
}
BENCHMARK(BM_UnpacedDacOutput);

void BM_UnpacedUnmappedRead(benchmark::State& state) {
  platform::EmulatedPortBus bus(nullptr);
  platform::PortBus& ports = bus;
  for (auto _ : state) benchmark::DoNotOptimize(ports.inb(0x22C));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnpacedUnmappedRead);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_PacedOneSecondSound(benchmark::State& state) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  const auto bus = platform::OpenHostPortBus();
  const std::int16_t speed = 50;
  kelvane::SoundBlaster card(*bus, speed);
  card.DetectBlaster();
  if (!card.CardPresent) state.SkipWithError("no card on the host bus");
  card.SpeakerOn();
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // idle, as between two keys
    state.ResumeTiming();
    const double cpu_start = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 11025; ++i) card.OutputSample(static_cast<std::uint8_t>(128 + (i & 32)));
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += CpuSeconds() - cpu_start;
  }
  state.counters["wall_s"] = wall / double(state.iterations());
  state.counters["cpu_percent"] = 100 * cpu / wall;
}
BENCHMARK(BM_PacedOneSecondSound)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
