// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound_blaster.h"

namespace kelvane {

namespace {

constexpr std::uint16_t kFirstBase = 0x210;
constexpr std::uint16_t kLastBase = 0x260;
constexpr int kAttemptsPerBase = 10;
constexpr int kProbeStatusReads = 50;
constexpr std::uint16_t kResetOffset = 0x6;
constexpr std::uint16_t kReadOffset = 0xA;
constexpr std::uint16_t kWriteOffset = 0xC;
constexpr std::uint16_t kStatusOffset = 0xE;
constexpr std::uint8_t kReady = 0xAA;
constexpr std::uint8_t kDataWaiting = 0x80;  // bit 7 of the read-buffer status
constexpr std::uint8_t kWriteBusy = 0x80;    // bit 7 of the write-buffer status
constexpr std::uint8_t kSpeakerOnCommand = 0xD1;
constexpr std::uint8_t kSpeakerOffCommand = 0xD3;
constexpr std::uint8_t kDirectDacCommand = 0x10;
constexpr int kResetDelayReads = 6;
constexpr int kSampleLeadReads = 6;

}  // namespace

void SoundBlaster::DetectBlaster() {
  CardPresent = false;
  CardBase = kFirstBase;
  int attempts_left = kAttemptsPerBase;
  bool answered = false;
  while (CardBase <= kLastBase && !answered) {
    bus_.outb(CardBase + kResetOffset, 1);
    bus_.outb(CardBase + kResetOffset, 0);
    bool waiting = false;
    for (int i = 0; i < kProbeStatusReads && !waiting; ++i) {
      waiting = (bus_.inb(CardBase + kStatusOffset) & kDataWaiting) != 0;
    }
    if (waiting && bus_.inb(CardBase + kReadOffset) == kReady) {
      answered = true;
    } else if (--attempts_left == 0) {
      attempts_left = kAttemptsPerBase;
      CardBase += 0x10;
    }
  }
  if (!answered) return;  // the ports keep the base-0x220 set
  CardPresent = true;
  ResetPort = CardBase + kResetOffset;
  ReadPort = CardBase + kReadOffset;
  WritePort = CardBase + kWriteOffset;
  StatusPort = CardBase + kStatusOffset;
}

bool SoundBlaster::ResetDSP() {
  if (!CardPresent) return false;
  bus_.outb(ResetPort, 1);
  for (int i = 0; i < kResetDelayReads; ++i) bus_.inb(StatusPort);
  bus_.outb(ResetPort, 0);
  for (int i = 0; i < kResetDelayReads; ++i) bus_.inb(StatusPort);
  for (int i = 0; i < kStatusWaitReads; ++i) {
    if (bus_.inb(StatusPort) & kDataWaiting) return bus_.inb(ReadPort) == kReady;
  }
  return false;  // a DSP that does not answer in time has failed its reset
}

void SoundBlaster::WaitWriteReady() {
  // A DSP that stays busy gets the command anyway; it would take it once it drains.
  for (int i = 0; i < kStatusWaitReads; ++i) {
    if ((bus_.inb(WritePort) & kWriteBusy) == 0) return;
  }
}

void SoundBlaster::SpeakerOn() {
  if (!CardPresent) return;
  WaitWriteReady();
  bus_.outb(WritePort, kSpeakerOnCommand);
}

void SoundBlaster::SpeakerOff() {
  if (!CardPresent) return;
  WaitWriteReady();
  bus_.outb(WritePort, kSpeakerOffCommand);
}

void SoundBlaster::OutputSample(std::uint8_t sample, std::int16_t speed) {
  for (int i = 0; i < kSampleLeadReads; ++i) bus_.inb(WritePort);
  bus_.outb(WritePort, kDirectDacCommand);
  for (int i = 0; i < speed; ++i) bus_.inb(WritePort);
  bus_.outb(WritePort, sample);
}

}  // namespace kelvane
