// SPDX-License-Identifier: GPL-2.0-or-later
#include "emulated_port_bus.h"

#include <limits>
#include <stdexcept>

namespace platform {

// Charges each port access its tick, then dispatches it through a table with one slot per 16-bit
// port number, which registrations fill and clear. A registration holds a reference to the bus and
// so must be destroyed before it.
EmulatedPortBus::EmulatedPortBus(std::uint64_t ticks_per_second, WallClock* clock)
    : time_{0, ticks_per_second},
      next_pace_(clock ? kPaceInterval : std::numeric_limits<std::uint64_t>::max()),
      handlers_(0x10000, nullptr) {
  if (clock) pacer_.emplace(*clock, ticks_per_second);
}

std::uint8_t EmulatedPortBus::inb(std::uint16_t port) {
  // Time advances before the handler runs, so a device reading Time() sees this access's own tick.
  Tick();
  IoHandler* const handler = handlers_[port];
  return handler ? handler->Read(port) : 0xFF;
}

void EmulatedPortBus::outb(std::uint16_t port, std::uint8_t value) {
  Tick();
  if (IoHandler* const handler = handlers_[port]) handler->Write(port, value);
}

void EmulatedPortBus::Pace() {
  // Without a clock pacer_ is empty; the maximal next_pace_ keeps Tick from calling this.
  pacer_->Pace(time_.ticks);
  next_pace_ = time_.ticks + kPaceInterval;
}

PortRegistration::PortRegistration(EmulatedPortBus& bus, std::uint16_t first, std::uint16_t count,
                                   IoHandler& handler)
    : bus_(bus), first_(first), count_(count) {
  if (first + count > 0x10000) throw std::logic_error("port range beyond 0xFFFF");
  // Checks the whole range before setting a slot: a throwing constructor runs no destructor to
  // clear them.
  for (std::size_t port = first; port < std::size_t{first} + count; ++port) {
    if (bus.handlers_[port]) throw std::logic_error("port already mapped");
  }
  for (std::size_t port = first; port < std::size_t{first} + count; ++port) {
    bus.handlers_[port] = &handler;
  }
}

PortRegistration::~PortRegistration() {
  for (std::size_t port = first_; port < std::size_t{first_} + count_; ++port) {
    bus_.handlers_[port] = nullptr;
  }
}

}  // namespace platform
