/*
 * Supplies a port bus with no card on it: reads give 0xFF and writes are discarded.
 */
#include "host_sound_card.h"

namespace platform {

namespace {
class EmptyBus : public PortBus {
 public:
  std::uint8_t inb(std::uint16_t) override { return 0xFF; }
  void outb(std::uint16_t, std::uint8_t) override {}
};
}  // namespace

std::unique_ptr<PortBus> OpenHostPortBus() { return std::make_unique<EmptyBus>(); }

}  // namespace platform
