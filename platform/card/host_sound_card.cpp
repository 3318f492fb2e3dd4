// SPDX-License-Identifier: GPL-2.0-or-later
#include "host_sound_card.h"

#include <future>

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

// A bus whose card is still being opened; it is taken over at the first access, or waited for
// and closed again when the bus goes before any.
class PendingPortBus : public PortBus {
 public:
  explicit PendingPortBus(std::future<std::unique_ptr<PortBus>> opening)
      : opening_(std::move(opening)) {}
  std::uint8_t inb(std::uint16_t port) override { return Bus().inb(port); }
  void outb(std::uint16_t port, std::uint8_t value) override { Bus().outb(port, value); }

 private:
  PortBus& Bus() {
    if (bus_ == nullptr) bus_ = opening_.get();
    return *bus_;
  }
  std::future<std::unique_ptr<PortBus>> opening_;
  std::unique_ptr<PortBus> bus_;
};

}  // namespace

std::unique_ptr<PortBus> OpenHostPortBusInBackground(std::uint64_t ticks_per_second) {
  return std::make_unique<PendingPortBus>(std::async(
      std::launch::async, [ticks_per_second] { return OpenHostPortBus(ticks_per_second); }));
}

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
