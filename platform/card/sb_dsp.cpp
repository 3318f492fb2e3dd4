// SPDX-License-Identifier: GPL-2.0-or-later
#include "sb_dsp.h"

namespace platform {

namespace {

// Port accesses drive a small command interpreter: Write passes each byte for the command port to
// Command, which gathers a command with its arguments and then lets Execute act on it. Results
// leave by two paths: reply bytes queue in answers_ until Read takes them, while DAC and speaker
// changes go to the DacOutput with the current emulated tick. Command bytes count only while reset
// is released, and asserting reset discards queued replies and a half-received command.
constexpr std::uint8_t kResetAnswer = 0xAA;
constexpr std::uint8_t kCommandDirectDac = 0x10;
constexpr std::uint8_t kCommandSpeakerOn = 0xD1;
constexpr std::uint8_t kCommandSpeakerOff = 0xD3;
constexpr std::uint8_t kCommandSpeakerStatus = 0xD8;
constexpr std::uint8_t kCommandInvert = 0xE0;
constexpr std::uint8_t kCommandVersion = 0xE1;
constexpr std::uint8_t kVersionMajor = 2, kVersionMinor = 0;

// Argument bytes that follow each command of the DSP 2.0; the rest take none.
int ArgumentCount(std::uint8_t command) {
  // No count may exceed 2, the size of arguments_, because Command fills that array by this count
  // alone.
  switch (command) {
    case 0x10:  // direct DAC
    case 0x38:  // MIDI output
    case 0x40:  // time constant
    case 0xE0:  // invert byte
    case 0xE2:  // DMA identification
    case 0xE4:  // write test register
      return 1;
    case 0x14:
    case 0x16:
    case 0x17:  // DMA DAC
    case 0x24:  // DMA ADC
    case 0x48:  // block size
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case 0x80:  // silence
      return 2;
    default:
      return 0;
  }
}

}  // namespace

SbDsp::SbDsp(std::uint16_t base, const EmulatedTime& time, DacOutput& output)
    : base_(base), time_(time), output_(output) {}

std::uint8_t SbDsp::Read(std::uint16_t port) {
  // The difference is a signed int, so a port below the base turns negative and falls to the
  // default case.
  switch (port - base_) {
    case kDspReadDataOffset:
      if (!answers_.empty()) {
        last_answer_ = answers_.front();
        answers_.pop_front();
      }
      // A reset does not touch last_answer_, so a read while the buffer is empty still gives the
      // older byte.
      return last_answer_;
    case kDspWriteOffset:
      return reset_ == ResetState::kHeld ? 0xFF : 0x7F;
    case kDspReadStatusOffset:
      return answers_.empty() ? 0x7F : 0xFF;
    default:
      return 0xFF;
  }
}

void SbDsp::Write(std::uint16_t port, std::uint8_t value) {
  switch (port - base_) {
    case kDspResetOffset:
      // Only bit 0 counts. A 0 without a 1 before it queues no answer.
      if (value & 1) {
        reset_ = ResetState::kHeld;
        answers_.clear();
        // Otherwise the first byte after the reset would be taken as an argument of the
        // interrupted command.
        arguments_wanted_ = -1;
      } else if (reset_ == ResetState::kHeld) {
        // The speaker keeps its state: the driver switches it on before a reset and plays on.
        reset_ = ResetState::kRunning;
        answers_.push_back(kResetAnswer);
      }
      break;
    case kDspWriteOffset:
      if (reset_ == ResetState::kRunning) Command(value);
      break;
    default:
      break;
  }
}

void SbDsp::Command(std::uint8_t value) {
  // Bytes 0x10, 0xC0 set arguments_wanted_ to 1, then fill arguments_[0] and execute; 0xD1 wants 0
  // arguments and executes at once.
  if (arguments_wanted_ < 0) {
    command_ = value;
    arguments_wanted_ = ArgumentCount(value);
    arguments_seen_ = 0;
  } else {
    arguments_[arguments_seen_++] = value;
  }
  if (arguments_seen_ == arguments_wanted_) {
    arguments_wanted_ = -1;
    Execute();
  }
}

void SbDsp::Execute() {
  switch (command_) {
    case kCommandDirectDac:
      // The sample is kept even with the speaker off, so switching it on later reports this level.
      dac_ = arguments_[0];
      output_.DacWrite(time_.ticks, Level());
      break;
    case kCommandSpeakerOn:
    case kCommandSpeakerOff:
      speaker_ = command_ == kCommandSpeakerOn;
      output_.SpeakerSwitch(time_.ticks, Level());
      break;
    case kCommandSpeakerStatus:
      answers_.push_back(speaker_ ? 0xFF : 0x00);
      break;
    case kCommandInvert:
      answers_.push_back(static_cast<std::uint8_t>(~arguments_[0]));
      break;
    case kCommandVersion:
      answers_.push_back(kVersionMajor);
      answers_.push_back(kVersionMinor);
      break;
    default:
      break;
  }
}

std::int16_t SbDsp::Level() const {
  // Sample 0 gives -32768, 128 gives 0 and 255 gives 32512, so the result fits 16 bits.
  return static_cast<std::int16_t>(speaker_ ? (dac_ - 128) * 256 : 0);
}

MappedDsp::MappedDsp(EmulatedPortBus& bus, std::uint16_t base, DacOutput& output)
    : dsp_(base, bus.Time(), output),
      reset_(bus, base + kDspResetOffset, 1, dsp_),
      read_data_(bus, base + kDspReadDataOffset, 1, dsp_),
      write_(bus, base + kDspWriteOffset, 1, dsp_),
      read_status_(bus, base + kDspReadStatusOffset, 1, dsp_) {}

}  // namespace platform
