// The host's audio output through SDL2: one device opened in one fixed format, signed 16-bit
// mono at 44,100 Hz with no changes allowed, fed from the emulated DAC. The emulation thread
// resamples the DAC's levels (resampler.h) into a lock-free ring; SDL's audio thread takes them
// out in 10 ms periods. After the ring has run dry (the card was idle) the device waits until
// 20 ms are ready, or until the ring stops growing, before it plays again, so that a sound that
// starts is not broken up by the device catching up with it; meanwhile it plays silence.
// The object owns SDL's audio subsystem: it initialises it and shuts it down again.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dac_output.h"
#include "resampler.h"
#include "sample_ring.h"

namespace platform {

class SdlAudioOutput : public DacOutput {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kPeriodSamples = 441;  // 10 ms
  static constexpr std::size_t kPrimeSamples = 882;

  // Opens the default output device; nullptr when SDL has no audio device to give.
  static std::unique_ptr<SdlAudioOutput> Open();
  // Lets what is still in the ring play (at most a quarter of a second), then closes.
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  void Hold(std::uint64_t ticks, std::int16_t level) override;

 private:
  SdlAudioOutput();
  static void SDLCALL Callback(void* self, Uint8* stream, int length);
  void Fill(std::int16_t* samples, std::size_t count);

  SDL_AudioDeviceID device_ = 0;
  Resampler resampler_;
  std::vector<std::int16_t> rendered_;
  SampleRing ring_;
  // Audio thread only.
  bool playing_ = false;
  std::size_t size_after_last_fill_ = 0;
};

}  // namespace platform
