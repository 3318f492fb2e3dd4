// SPDX-License-Identifier: GPL-2.0-or-later
// The Sound Blaster driver: finds the card by probing the base ports 0x210 to 0x260, resets its
// DSP, switches the speaker and sends samples one by one with the direct-mode DAC command, paced
// by counted port reads. It reaches the card only through inb and outb on a port bus; the order
// and count of those accesses is its contract. The waits on the DSP's status bits in ResetDSP,
// SpeakerOn and SpeakerOff give up after kStatusWaitReads reads: a reset then fails, a speaker
// command is written anyway.
#pragma once

#include <cstdint>

#include "port_bus.h"

namespace kelvane {

class SoundBlaster {
 public:
  // About 0.1 s of status reads on the emulated bus; a real DSP answers within 100 us.
  static constexpr int kStatusWaitReads = 65536;

  explicit SoundBlaster(platform::PortBus& bus) : bus_(bus) {}

  void DetectBlaster();
  bool ResetDSP();
  void SpeakerOn();
  void SpeakerOff();
  // Sends one sample; `speed` is the playback delay (the editor's `Speed`): the port reads
  // between the direct-output command and the sample.
  void OutputSample(std::uint8_t sample, std::int16_t speed);

  // What DetectBlaster found: whether a card answered, at which base, and its DSP's ports.
  // Until a card is found the ports are those of base 0x220, where the driver looks first.
  bool CardPresent() const { return card_present_; }
  std::uint16_t CardBase() const { return card_base_; }
  std::uint16_t ResetPort() const { return reset_port_; }
  std::uint16_t ReadPort() const { return read_port_; }
  std::uint16_t WritePort() const { return write_port_; }
  std::uint16_t StatusPort() const { return status_port_; }

 private:
  void WaitWriteReady();

  platform::PortBus& bus_;
  // Set only by DetectBlaster.
  bool card_present_ = false;
  std::uint16_t card_base_ = 0x220;
  std::uint16_t reset_port_ = 0x226;
  std::uint16_t read_port_ = 0x22A;
  std::uint16_t write_port_ = 0x22C;
  std::uint16_t status_port_ = 0x22E;
};

}  // namespace kelvane
