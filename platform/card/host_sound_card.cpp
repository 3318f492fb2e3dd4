// SPDX-License-Identifier: GPL-2.0-or-later
#include "host_sound_card.h"

#include "emulated_port_bus.h"
#include "sb_dsp.h"
#include "sdl_audio_output.h"

namespace platform {

namespace {

// The bus with the card on it. The DSP is unmapped before the output closes, and the output
// lets its last samples play before SDL's audio shuts down.
class HostCardBus : public EmulatedPortBus {
 public:
  HostCardBus(std::uint64_t ticks_per_second, WallClock* clock,
              std::unique_ptr<SdlAudioOutput> output)
      : EmulatedPortBus(ticks_per_second, clock),
        output_(std::move(output)),
        dsp_(*this, kHostCardBase, *output_) {}

 private:
  std::unique_ptr<SdlAudioOutput> output_;
  MappedDsp dsp_;
};

}  // namespace

std::unique_ptr<PortBus> OpenHostPortBus(std::uint64_t ticks_per_second) {
  return OpenHostPortBus(ticks_per_second, &SystemWallClock());
}

std::unique_ptr<PortBus> OpenHostPortBus(std::uint64_t ticks_per_second, WallClock* clock) {
  if (auto output = SdlAudioOutput::Open(ticks_per_second)) {
    return std::make_unique<HostCardBus>(ticks_per_second, clock, std::move(output));
  }
  return std::make_unique<EmulatedPortBus>(ticks_per_second, clock);
}

}  // namespace platform
