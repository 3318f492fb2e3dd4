// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound_blaster.h"

namespace kelvane {

namespace {

// DetectBlaster decides which ports the rest of the driver uses, so it runs before the others.
// Until it has found a card, ResetDSP, SpeakerOn and SpeakerOff return without touching the bus.
// OutputSample makes no such check and does not poll the busy bit: its timing is nothing but a
// fixed number of port reads around two writes.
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
  card_present_ = false;
  card_base_ = kFirstBase;
  int attempts_left = kAttemptsPerBase;
  bool answered = false;
  // Six bases, 0x10 apart, get ten resets each. card_base_ is the loop's own counter and stands at
  // 0x270 when none answers, so it means something only while card_present_ is true.
  while (card_base_ <= kLastBase && !answered) {
    bus_.outb(card_base_ + kResetOffset, 1);
    bus_.outb(card_base_ + kResetOffset, 0);
    bool waiting = false;
    for (int i = 0; i < kProbeStatusReads && !waiting; ++i) {
      waiting = (bus_.inb(card_base_ + kStatusOffset) & kDataWaiting) != 0;
    }
    // The data port is read only once a byte is waiting; a byte other than 0xAA uses up an attempt
    // just as silence does.
    if (waiting && bus_.inb(card_base_ + kReadOffset) == kReady) {
      answered = true;
    } else if (--attempts_left == 0) {
      attempts_left = kAttemptsPerBase;
      card_base_ += 0x10;
    }
  }
  if (!answered) return;  // the ports keep the base-0x220 set
  card_present_ = true;
  reset_port_ = card_base_ + kResetOffset;
  read_port_ = card_base_ + kReadOffset;
  write_port_ = card_base_ + kWriteOffset;
  status_port_ = card_base_ + kStatusOffset;
}

bool SoundBlaster::ResetDSP() {
  if (!card_present_) return false;
  bus_.outb(reset_port_, 1);
  // The values read are dropped: these reads only hold the reset line high long enough before it
  // is released.
  for (int i = 0; i < kResetDelayReads; ++i) bus_.inb(status_port_);
  bus_.outb(reset_port_, 0);
  for (int i = 0; i < kResetDelayReads; ++i) bus_.inb(status_port_);
  for (int i = 0; i < kStatusWaitReads; ++i) {
    // The first waiting byte decides; a wrong one fails the reset at once.
    if (bus_.inb(status_port_) & kDataWaiting) return bus_.inb(read_port_) == kReady;
  }
  return false;  // a DSP that does not answer in time has failed its reset
}

void SoundBlaster::WaitWriteReady() {
  // A DSP that stays busy gets the command anyway; it would take it once it drains.
  for (int i = 0; i < kStatusWaitReads; ++i) {
    // The same port gives the busy bit when read and takes commands when written.
    if ((bus_.inb(write_port_) & kWriteBusy) == 0) return;
  }
}

void SoundBlaster::SpeakerOn() {
  if (!card_present_) return;
  WaitWriteReady();
  bus_.outb(write_port_, kSpeakerOnCommand);
}

void SoundBlaster::SpeakerOff() {
  if (!card_present_) return;
  WaitWriteReady();
  bus_.outb(write_port_, kSpeakerOffCommand);
}

// With `speed` 20 a sample costs 6 + 20 reads and two writes; zero or a negative `speed` leaves no
// read between command and sample.
void SoundBlaster::OutputSample(std::uint8_t sample, std::int16_t speed) {
  for (int i = 0; i < kSampleLeadReads; ++i) bus_.inb(write_port_);
  bus_.outb(write_port_, kDirectDacCommand);
  for (int i = 0; i < speed; ++i) bus_.inb(write_port_);
  bus_.outb(write_port_, sample);
}

}  // namespace kelvane
