// SPDX-License-Identifier: GPL-2.0-or-later
// The digital sound processor of a Sound Blaster 2.0, as far as a driver that resets it, switches
// its speaker and writes direct-mode DAC samples needs it. Reset: 1 then 0 written to base+0x6
// puts 0xAA in the read buffer (base+0xA), announced by bit 7 of base+0xE. The write buffer
// (base+0xC) is always ready (bit 7 clear). Commands: 0xD1 speaker on, 0xD3 speaker off, 0x10
// followed by one unsigned sample byte for the DAC, 0xE1 answers the version 2.0, 0xE0 the
// inverted argument, 0xD8 the speaker state; the other commands of the DSP 2.0 are accepted with
// their argument bytes and ignored. Each DAC write, and each speaker change, goes to the
// DacOutput with the time of the access: (sample - 128) << 8 with the speaker on, 0 with it off.
#pragma once

#include <cstdint>
#include <deque>

#include "bus_timing.h"
#include "dac_output.h"
#include "emulated_port_bus.h"

namespace platform {

// Register offsets from the card's base port.
inline constexpr std::uint16_t kDspResetOffset = 0x6;
inline constexpr std::uint16_t kDspReadDataOffset = 0xA;
inline constexpr std::uint16_t kDspWriteOffset = 0xC;  // command/data write, buffer status read
inline constexpr std::uint16_t kDspReadStatusOffset = 0xE;

class SbDsp : public IoHandler {
 public:
  SbDsp(std::uint16_t base, const EmulatedTime& time, DacOutput& output);

  std::uint8_t Read(std::uint16_t port) override;
  void Write(std::uint16_t port, std::uint8_t value) override;

 private:
  enum class ResetState { kRunning, kHeld };

  void Command(std::uint8_t value);
  void Execute();
  std::int16_t Level() const;

  std::uint16_t base_;
  const EmulatedTime& time_;
  DacOutput& output_;
  ResetState reset_ = ResetState::kRunning;
  std::deque<std::uint8_t> answers_;  // the read buffer
  std::uint8_t last_answer_ = 0x00;   // what the read port repeats when the buffer is empty
  std::uint8_t command_ = 0;
  int arguments_wanted_ = -1;  // -1: no command in progress
  std::uint8_t arguments_[2] = {};
  int arguments_seen_ = 0;
  bool speaker_ = false;
  std::uint8_t dac_ = 0x80;
};

// The DSP on its ports for the registration's lifetime.
class MappedDsp {
 public:
  MappedDsp(EmulatedPortBus& bus, std::uint16_t base, DacOutput& output);

 private:
  SbDsp dsp_;
  PortRegistration reset_, read_data_, write_, read_status_;
};

}  // namespace platform
