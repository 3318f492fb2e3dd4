// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated card's costs. Unpaced: port accesses a second on a bus that does not sleep. Paced,
// on the real program's card with SDL's disk audio driver (a device paced like a real one, whose
// file shows what was played), side by side in one run: the CPU time of one core while a sound
// plays, the latency from the driver's first sample to the callback that hands it to SDL (with
// the device in use, and after a long idle), the wakeups a second of the process while it only
// waits for a key, and how far below a 3 kHz tone at Speed 50 its images and aliases are.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "card_calibration.h"
#include "emulated_port_bus.h"
#include "host_sound_card.h"
#include "sb_dsp.h"
#include "sound_blaster.h"
#include "temp_dir.h"
#include "tone_analysis.h"
#include "whole_file.h"

namespace {

using Steady = std::chrono::steady_clock;

class NullOutput : public platform::DacOutput {
 public:
  void DacWrite(std::uint64_t, std::int16_t level) override { benchmark::DoNotOptimize(level); }
  void SpeakerSwitch(std::uint64_t, std::int16_t level) override {
    benchmark::DoNotOptimize(level);
  }
};

void BM_UnpacedDacOutput(benchmark::State& state) {
  platform::EmulatedPortBus bus(kelvane::kBusTicksPerSecond, nullptr);
  NullOutput output;
  platform::MappedDsp dsp(bus, 0x220, output);
  const std::int16_t speed = 50;
  kelvane::SoundBlaster card(bus);
  card.DetectBlaster();
  card.SpeakerOn();
  std::uint8_t sample = 0;
  for (auto _ : state) card.OutputSample(sample++, speed);
  state.SetItemsProcessed(state.iterations() * (6 + speed + 2));  // port accesses
}
BENCHMARK(BM_UnpacedDacOutput);

void BM_UnpacedUnmappedRead(benchmark::State& state) {
  platform::EmulatedPortBus bus(kelvane::kBusTicksPerSecond, nullptr);
  platform::PortBus& ports = bus;
  for (auto _ : state) benchmark::DoNotOptimize(ports.inb(0x22C));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnpacedUnmappedRead);

// A tap on the device's callback, this program's own: the output's callback runs inside it, and
// when armed it notes the wall time at which a buffer first holds a sample that is not silence.
struct CallbackTap {
  std::atomic<SDL_AudioCallback> inner{nullptr};
  std::atomic<bool> armed{false};
  std::atomic<Steady::rep> heard{0};
};
CallbackTap tap;

void SDLCALL TappedCallback(void* userdata, Uint8* stream, int length) {
  tap.inner.load()(userdata, stream, length);
  if (!tap.armed.load()) return;
  const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
  for (int i = 0; i < length / 2; ++i) {
    if (samples[i] != 0) {
      tap.heard.store(Steady::now().time_since_epoch().count());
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
  tap.inner.store(desired->callback);
  tapped.callback = &TappedCallback;
  return sdl_open(device, iscapture, &tapped, obtained, allowed_changes);
}

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Context switches, voluntary and not, of every thread of the process but the calling one (which
// stands for the editor's main thread waiting for a key in the terminal).
long OtherThreadsSwitches() {
  const long self = syscall(SYS_gettid);
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (std::stol(task.path().filename().string()) == self) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        total += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return total;
}

std::vector<std::int16_t> ReadS16(const std::filesystem::path& path, std::uintmax_t from) {
  const std::vector<std::uint8_t> file = testing_support::ReadBytes(path);
  const std::size_t start = std::min<std::size_t>(from, file.size());
  std::vector<std::int16_t> samples((file.size() - start) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::size_t at = start + 2 * i;
    samples[i] = static_cast<std::int16_t>(file[at] | file[at + 1] << 8);
  }
  return samples;
}

// The real program's card on SDL's disk driver, writing into a scratch file, found by the
// probe, its speaker on, at Speed 50. The scratch directory is the first member, so it is removed
// last, after the bus has closed the file.
struct HostCard {
  explicit HostCard(benchmark::State& state) {
    card.DetectBlaster();
    if (!card.CardPresent()) state.SkipWithError("no card on the host bus");
    card.SpeakerOn();
  }
  std::unique_ptr<platform::PortBus> OpenBus() {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
    ::unsetenv("SDL_DISKAUDIODELAY");
    return platform::OpenHostPortBus(kelvane::kBusTicksPerSecond);
  }
  void Play(int count, auto level) {
    for (int i = 0; i < count; ++i) card.OutputSample(level(i), speed);
  }
  testing_support::TempDir dir{"bench_sb"};
  std::filesystem::path audio = dir / "audio.raw";
  std::unique_ptr<platform::PortBus> bus = OpenBus();
  const std::int16_t speed = 50;
  kelvane::SoundBlaster card{*bus};
};

// Seconds from the first sample of a sound, after the card was idle for `idle`, to the callback
// that hands it to SDL; negative when it never arrived.
double FirstSoundLatency(HostCard& host, std::chrono::milliseconds idle) {
  host.Play(100, [](int) { return std::uint8_t{128}; });  // the DAC back at silence
  std::this_thread::sleep_for(idle);
  tap.heard.store(0);
  tap.armed.store(true);
  const auto start = Steady::now();
  for (int i = 0; i < 5512 && tap.heard.load() == 0; ++i) host.card.OutputSample(0xC0, host.speed);
  while (tap.heard.load() == 0 && Steady::now() - start < std::chrono::seconds(1)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (tap.heard.load() == 0) return -1;
  const Steady::time_point heard{Steady::duration{tap.heard.load()}};
  return std::chrono::duration<double>(heard - start).count();
}

void BM_PacedHostCard(benchmark::State& state) {
  HostCard host(state);
  for (auto _ : state) {
    // CPU while one-second sounds play, each after a tenth of a second idle as between two keys.
    double wall = 0, cpu = 0;
    for (int sound = 0; sound < 3; ++sound) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const double cpu_start = CpuSeconds();
      const auto start = Steady::now();
      host.Play(11025, [](int i) { return static_cast<std::uint8_t>(128 + (i & 32)); });
      wall += std::chrono::duration<double>(Steady::now() - start).count();
      cpu += CpuSeconds() - cpu_start;
    }
    state.counters["cpu_percent"] = 100 * cpu / wall;

    double sum = 0, worst = 0;
    constexpr int kSounds = 20;
    for (int sound = 0; sound < kSounds; ++sound) {
      const double latency = FirstSoundLatency(host, std::chrono::milliseconds(200));
      if (latency < 0) return state.SkipWithError("a sound never reached the device");
      sum += latency;
      worst = std::max(worst, latency);
    }
    state.counters["latency_mean_ms"] = 1000 * sum / kSounds;
    state.counters["latency_worst_ms"] = 1000 * worst;

    // A full-scale 3 kHz tone of one second; its middle is measured once it has played out.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = std::filesystem::file_size(host.audio);
    host.Play(11025, [](int i) {
      const double x = std::sin(2 * std::numbers::pi * 3000 * i / 11025.0);
      return static_cast<std::uint8_t>(std::lround(128 + 127 * x));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::int16_t> tone = ReadS16(host.audio, before);
    const auto loud = [](std::int16_t s) { return std::abs(s) > 16000; };
    const auto first = std::find_if(tone.begin(), tone.end(), loud);
    const auto last = std::find_if(tone.rbegin(), tone.rend(), loud).base();
    constexpr std::size_t kWindow = 16384;
    if (last - first < std::ptrdiff_t(kWindow))
      return state.SkipWithError("the tone was not heard");
    const std::size_t middle = std::size_t(first - tone.begin()) + (last - first) / 2 - kWindow / 2;
    const sb_test::ToneFigures figures =
        sb_test::MeasureTone(tone, middle, kWindow, 3000, 11025 - 5000, 22050);
    state.counters["image_rejection_db"] = -figures.worst_other_db;
    state.counters["image_hz"] = figures.worst_other_hz;

    // Waiting for a key, long after the last sound: the wakeups of every other thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long switches = OtherThreadsSwitches();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["idle_wakeups_per_s"] = double(OtherThreadsSwitches() - switches);

    const double after_idle = FirstSoundLatency(host, std::chrono::milliseconds(0));
    if (after_idle < 0) return state.SkipWithError("the sound after the idle never arrived");
    state.counters["latency_after_idle_ms"] = 1000 * after_idle;
  }
}
BENCHMARK(BM_PacedHostCard)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
