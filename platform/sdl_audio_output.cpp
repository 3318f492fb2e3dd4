/*
 * Plays the emulated card's level changes through an SDL device. Hold runs on the caller's thread,
 * renders samples into a scratch vector and pushes them into the ring. SDL's thread enters through
 * Callback, and Fill pops them. The two sides share only the ring, whose head and tail order the
 * hand-over.
 */
#include "sdl_audio_output.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "bus_timing.h"

namespace platform {

namespace {
// SDL's log goes to the standard error stream, which is the editor's full-screen terminal; its
// notices (the disk driver announces itself) would be painted over the screen.
void SDLCALL DiscardLog(void*, int, SDL_LogPriority, const char*) {}
}  // namespace

SdlAudioOutput::SdlAudioOutput() : resampler_(kTicksPerSecond, kRate) {}

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open() {
  SDL_LogSetOutputFunction(&DiscardLog, nullptr);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  // Built only once the subsystem is up, because the destructor shuts it down on every path.
  std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput());
  SDL_AudioSpec wanted{};
  wanted.freq = kRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kPeriodSamples;
  wanted.callback = &SdlAudioOutput::Callback;
  wanted.userdata = output.get();
  SDL_AudioSpec obtained{};
  output->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (output->device_ == 0) return nullptr;  // the destructor shuts the subsystem down
  SDL_PauseAudioDevice(output->device_, 0);
  return output;
}

SdlAudioOutput::~SdlAudioOutput() {
  if (device_ != 0) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (ring_.Size() > 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SDL_CloseAudioDevice(device_);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::Hold(std::uint64_t ticks, std::int16_t level) {
  resampler_.Hold(ticks, level, rendered_);
  ring_.Push(rendered_.data(), rendered_.size());  // a full ring drops: the device has stalled
  rendered_.clear();
}

void SDLCALL SdlAudioOutput::Callback(void* self, Uint8* stream, int length) {
  static_cast<SdlAudioOutput*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream),
                                           static_cast<std::size_t>(length) / 2);
}

void SdlAudioOutput::Fill(std::int16_t* samples, std::size_t count) {
  const std::size_t ready = ring_.Size();
  if (!playing_) {
    // With 600 samples ready after a dry spell, under the 882 wanted, the first callback gives
    // silence and records 600. If the next one still finds 600, no more are coming and they are
    // played, so a short sound is not stuck.
    playing_ = ready >= kPrimeSamples || (ready > 0 && ready == size_after_last_fill_);
  }
  std::size_t taken = 0;
  if (playing_) {
    taken = ring_.Pop(samples, count);
    // A short pop means the ring ran dry, so the waiting starts over.
    if (taken < count) playing_ = false;
  }
  std::fill(samples + taken, samples + count, std::int16_t{0});
  size_after_last_fill_ = ring_.Size();
}

}  // namespace platform
