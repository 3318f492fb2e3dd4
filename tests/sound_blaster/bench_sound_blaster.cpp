// The emulated card's costs: port accesses a second on an unpaced bus, the wall and CPU time of
// playing one second of sound (11,025 samples at Speed 50) on the real program's paced bus, and
// the latency from the driver's first sample to the moment the audio output hands it to SDL.
// The paced runs use SDL's dummy audio driver unless SDL_AUDIODRIVER says otherwise.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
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

// The real program's card: the host bus with SDL's dummy driver unless the environment names
// another, found by the probe, its speaker on, at Speed 50.
struct HostCard {
  explicit HostCard(benchmark::State& state) {
    card.DetectBlaster();
    if (!card.CardPresent) state.SkipWithError("no card on the host bus");
    card.SpeakerOn();
  }
  static std::unique_ptr<platform::PortBus> OpenBus() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    return platform::OpenHostPortBus();
  }
  std::unique_ptr<platform::PortBus> bus = OpenBus();
  const std::int16_t speed = 50;
  kelvane::SoundBlaster card{*bus, speed};
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_PacedOneSecondSound(benchmark::State& state) {
  HostCard host(state);
  kelvane::SoundBlaster& card = host.card;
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

// A tap on the device's callback, this program's own: the output's callback runs inside it, and
// when armed it notes the wall time at which a buffer first holds a sample that is not silence.
struct CallbackTap {
  SDL_AudioCallback inner = nullptr;
  std::atomic<bool> armed{false};
  std::atomic<std::chrono::steady_clock::time_point::rep> heard{0};
};
CallbackTap tap;

void SDLCALL TappedCallback(void* userdata, Uint8* stream, int length) {
  tap.inner(userdata, stream, length);
  if (!tap.armed.load()) return;
  const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
  for (int i = 0; i < length / 2; ++i) {
    if (samples[i] != 0) {
      tap.heard.store(std::chrono::steady_clock::now().time_since_epoch().count());
      tap.armed.store(false);
      return;
    }
  }
}

}  // namespace

// This program's definition wins over SDL's for the audio output linked into it: it opens the
// device through SDL's own function with the tap in front of the output's callback.
extern "C" SDL_AudioDeviceID SDLCALL SDL_OpenAudioDevice(const char* device, int iscapture,
                                                         const SDL_AudioSpec* desired,
                                                         SDL_AudioSpec* obtained,
                                                         int allowed_changes) {
  using Open =
      SDL_AudioDeviceID(SDLCALL*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  static const auto sdl_open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
  SDL_AudioSpec tapped = *desired;
  tap.inner = desired->callback;
  tapped.callback = &TappedCallback;
  return sdl_open(device, iscapture, &tapped, obtained, allowed_changes);
}

namespace {

// From the first OutputSample of a sound, after the card was idle as between two keys, to the
// callback that hands its first sample to SDL. Reading the WAD before it takes well under a
// millisecond, and the terminal's key reaches the program through a pty as fast.
void BM_FirstSoundLatency(benchmark::State& state) {
  HostCard host(state);
  kelvane::SoundBlaster& card = host.card;
  double worst = 0;
  for (auto _ : state) {
    // The DAC back at silence, then idle long enough for the device to have run dry.
    for (int i = 0; i < 100; ++i) card.OutputSample(128);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tap.heard.store(0);
    tap.armed.store(true);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5512 && tap.heard.load() == 0; ++i) card.OutputSample(0xC0);
    while (tap.heard.load() == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (tap.heard.load() == 0) {
      state.SkipWithError("the sound never reached the device");
      break;
    }
    const std::chrono::steady_clock::time_point heard{
        std::chrono::steady_clock::duration{tap.heard.load()}};
    const double latency = std::chrono::duration<double>(heard - start).count();
    worst = std::max(worst, latency);
    state.SetIterationTime(latency);
  }
  state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_FirstSoundLatency)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
