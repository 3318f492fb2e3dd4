// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's I/O ports as the Sound Blaster driver reaches them: one byte read or written at a port
// number. The order of these accesses is the driver's contract; tests check it on fake buses.
#pragma once

#include <cstdint>

namespace platform {

class PortBus {
 public:
  virtual ~PortBus() = default;
  virtual std::uint8_t inb(std::uint16_t port) = 0;
  virtual void outb(std::uint16_t port, std::uint8_t value) = 0;
};

}  // namespace platform
