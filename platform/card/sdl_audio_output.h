// SPDX-License-Identifier: GPL-2.0-or-later
// The host's audio output through SDL2: one device in one fixed format, signed 16-bit mono at
// 44,100 Hz with no changes allowed, fed from the emulated DAC. The emulation thread puts each
// written sample into a lock-free ring; SDL's audio thread takes them out in 10 ms periods and
// converts them to the device's rate (resampler.h). A full ring (the device is not taking
// samples, or a test drives the card faster than real time) makes the emulation wait for room,
// up to a second; after that it drops samples until the device takes some again.
// Silent when idle: once nothing has played for half a second, a keeper thread closes the device
// and shuts SDL's audio down (SDL2's audio thread wakes every period even while its device is
// paused), and opens it again at the next written sample. Meanwhile no thread of the output
// wakes. SDL's disk driver starts its file anew at each opening.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "dac_output.h"
#include "resampler.h"
#include "sample_ring.h"

namespace platform {

class SdlAudioOutput : public DacOutput {
 public:
  static constexpr int kRate = DacResampler::kRate;
  static constexpr int kPeriodSamples = 441;  // 10 ms
  static constexpr int kIdlePeriodsBeforeClose = 50;

  // Opens the default output device for DAC writes timed in ticks of 1 / `ticks_per_second` s;
  // nullptr when SDL has no audio device to give.
  static std::unique_ptr<SdlAudioOutput> Open(std::uint64_t ticks_per_second);
  // Lets what was written play out, as long as the device keeps taking samples, then closes.
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  void DacWrite(std::uint64_t ticks, std::int16_t level) override;
  // The speaker's switching is no sample: the DAC writes made while it is off are silence.
  void SpeakerSwitch(std::uint64_t, std::int16_t) override {}

 private:
  explicit SdlAudioOutput(std::uint64_t ticks_per_second)
      : resampler_(kPeriodSamples, ticks_per_second) {}
  bool OpenDevice();
  void CloseDevice();
  void Keep();
  void Wake();
  static void SDLCALL Callback(void* self, Uint8* stream, int length);
  void Fill(std::int16_t* samples, std::size_t count);

  SampleRing ring_;
  std::atomic<std::int64_t> last_write_{0};  // steady clock, nanoseconds
  // The producer's wait for room in a full ring.
  std::mutex room_mutex_;
  std::condition_variable room_;
  std::atomic<bool> producer_waiting_{false};
  bool dropping_ = false;            // emulation thread only
  std::atomic<bool> failed_{false};  // the device could not be opened again
  // The device's state, changed by the keeper thread. `awake_` is false once the device was
  // asked to close, so that the next write wakes it.
  std::mutex mutex_;
  std::condition_variable wanted_changed_;
  bool want_open_ = true;  // guarded by mutex_
  bool quit_ = false;      // guarded by mutex_
  std::atomic<bool> awake_{true};
  SDL_AudioDeviceID device_ = 0;  // keeper thread only, once it runs
  std::thread keeper_;
  // Audio thread only.
  DacResampler resampler_;
  int idle_periods_ = 0;
  // What the destructor watches.
  std::atomic<bool> drained_{true};
  std::atomic<std::uint64_t> periods_{0};
};

}  // namespace platform
