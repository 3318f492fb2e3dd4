// SPDX-License-Identifier: GPL-2.0-or-later
#include "sdl_audio_output.h"

#include <chrono>

namespace platform {

namespace {

using Steady = std::chrono::steady_clock;

// SDL's log goes to the standard error stream, which is the editor's full-screen terminal; its
// notices (the disk driver announces itself) would be painted over the screen.
void SDLCALL DiscardLog(void*, int, SDL_LogPriority, const char*) {}

constexpr auto kRoomWait = std::chrono::seconds(1);
constexpr auto kDrainStall = std::chrono::milliseconds(250);
// Written samples the audio thread takes at a time: far more than a period needs.
constexpr std::size_t kMaxPending = 8192;

}  // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open(std::uint64_t ticks_per_second) {
  SDL_LogSetOutputFunction(&DiscardLog, nullptr);
  std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput(ticks_per_second));
  if (!output->OpenDevice()) return nullptr;
  output->keeper_ = std::thread(&SdlAudioOutput::Keep, output.get());
  return output;
}

SdlAudioOutput::~SdlAudioOutput() {
  if (keeper_.joinable()) {
    auto progress = Steady::now();
    std::uint64_t seen = periods_.load();
    while (!(ring_.Empty() && drained_.load()) && !failed_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (periods_.load() != seen) {
        seen = periods_.load();
        progress = Steady::now();
      } else if (Steady::now() - progress > kDrainStall) {
        break;
      }
    }
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wanted_changed_.notify_one();
    keeper_.join();
  }
  CloseDevice();
}

bool SdlAudioOutput::OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = kRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kPeriodSamples;
  wanted.callback = &SdlAudioOutput::Callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  // Without a device the audio subsystem stays initialised until the process ends: quitting it
  // waits for the ALSA back end's device watcher to wake from its sleep, which kept the first
  // screen of a machine without sound waiting 100 ms. Nothing of it is used afterwards.
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioOutput::CloseDevice() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The keeper thread: opens and closes the device as asked, and sleeps in between.
void SdlAudioOutput::Keep() {
  std::unique_lock lock(mutex_);
  bool open = true;
  for (;;) {
    wanted_changed_.wait(lock, [&] { return quit_ || want_open_ != open; });
    if (quit_) {
      // SDL keeps data for each thread that calls it (its error text) and frees them by itself
      // only for the threads it started; this one gives its own back before it ends.
      SDL_TLSCleanup();
      return;
    }
    open = want_open_;
    lock.unlock();
    if (!open) {
      CloseDevice();
    } else if (!OpenDevice()) {
      failed_.store(true);  // the device went away: what is written from now on is dropped
    }
    lock.lock();
  }
}

void SdlAudioOutput::Wake() {
  {
    std::lock_guard lock(mutex_);
    awake_.store(true);
    if (want_open_) return;
    want_open_ = true;
  }
  wanted_changed_.notify_one();
}

void SdlAudioOutput::DacWrite(std::uint64_t ticks, std::int16_t level) {
  last_write_.store(Steady::now().time_since_epoch().count(), std::memory_order_relaxed);
  const WrittenSample sample{ticks, level};
  if (ring_.Push(sample)) {
    dropping_ = false;
  } else if (!dropping_ && !failed_.load()) {
    std::unique_lock lock(room_mutex_);
    producer_waiting_.store(true);
    dropping_ = !room_.wait_for(lock, kRoomWait, [&] { return ring_.Push(sample); });
    producer_waiting_.store(false);
  }
  if (!awake_.load()) Wake();
}

void SDLCALL SdlAudioOutput::Callback(void* self, Uint8* stream, int length) {
  static_cast<SdlAudioOutput*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream),
                                           static_cast<std::size_t>(length) / 2);
}

void SdlAudioOutput::Fill(std::int16_t* samples, std::size_t count) {
  if (!ring_.Empty()) drained_.store(false);
  WrittenSample sample{};
  while (resampler_.Pending() < kMaxPending && ring_.Pop(sample)) {
    resampler_.Write(sample.ticks, sample.level);
  }
  if (producer_waiting_.load()) {
    std::lock_guard lock(room_mutex_);
    room_.notify_one();
  }
  const Steady::time_point now = Steady::now();
  const Steady::time_point last_write =
      ring_.Empty() ? Steady::time_point(Steady::duration(last_write_.load())) : now;
  resampler_.Render(samples, count, now, last_write);
  periods_.fetch_add(1);

  const bool idle = resampler_.Idle() && ring_.Empty();
  drained_.store(idle);
  if (!idle) {
    idle_periods_ = 0;
    return;
  }
  if (++idle_periods_ < kIdlePeriodsBeforeClose) return;
  // Nothing has played for a while: the keeper closes the device, unless a write came meanwhile
  // (the writer wakes the device itself when it finds `awake_` false).
  std::lock_guard lock(mutex_);
  if (!want_open_) return;
  awake_.store(false);
  if (!ring_.Empty()) {
    awake_.store(true);
    return;
  }
  want_open_ = false;
  wanted_changed_.notify_one();
}

}  // namespace platform
