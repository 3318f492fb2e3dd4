// SPDX-License-Identifier: GPL-2.0-or-later
// A port bus on which emulated devices register handlers for the ports they decode. An access
// to a port without a handler reads 0xFF and a write to it is ignored, as on an empty ISA bus.
// Every access costs one emulated tick (bus_timing.h); a paced bus sleeps so that emulated time
// keeps step with the wall clock, an unpaced one runs as fast as the host can.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bus_timing.h"
#include "port_bus.h"

namespace platform {

// A device's side of the ports it decodes.
class IoHandler {
 public:
  virtual ~IoHandler() = default;
  virtual std::uint8_t Read(std::uint16_t port) = 0;
  virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
};

class EmulatedPortBus : public PortBus {
 public:
  // A bus whose every access lasts 1 / `ticks_per_second` s of emulated time, paced on `clock`;
  // without a clock the bus is not paced.
  EmulatedPortBus(std::uint64_t ticks_per_second, WallClock* clock);

  std::uint8_t inb(std::uint16_t port) override;
  void outb(std::uint16_t port, std::uint8_t value) override;

  // The bus's emulated time; devices read it to timestamp what they do.
  const EmulatedTime& Time() const { return time_; }

 private:
  friend class PortRegistration;
  // The pacer reads the wall clock once per this many ticks (about 100 us of emulated time).
  static constexpr std::uint64_t kPaceInterval = 64;

  void Tick() {
    if (++time_.ticks >= next_pace_) Pace();
  }
  void Pace();

  EmulatedTime time_;
  std::uint64_t next_pace_;
  std::optional<Pacer> pacer_;
  std::vector<IoHandler*> handlers_;  // one slot per port number
};

// Maps `count` ports from `first` to `handler` for the registration's lifetime. Throws
// std::logic_error when one of them is already mapped.
class PortRegistration {
 public:
  PortRegistration(EmulatedPortBus& bus, std::uint16_t first, std::uint16_t count,
                   IoHandler& handler);
  ~PortRegistration();
  PortRegistration(const PortRegistration&) = delete;
  PortRegistration& operator=(const PortRegistration&) = delete;

 private:
  EmulatedPortBus& bus_;
  std::uint16_t first_;
  std::uint16_t count_;
};

}  // namespace platform
