// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated card on its own: the port bus, the DSP as the driver drives it (what reaches the
// DAC output, and when), and the pacing against an injected wall clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "bus_timing.h"
#include "card_calibration.h"
#include "emulated_port_bus.h"
#include "sb_dsp.h"
#include "sound_blaster.h"

namespace {

using kelvane::kBusTicksPerSecond;
using platform::EmulatedPortBus;

struct Held {
  std::uint64_t ticks;
  std::int16_t level;
  bool written;  // a DAC write, not a switch of the speaker
};

class RecordingOutput : public platform::DacOutput {
 public:
  void DacWrite(std::uint64_t ticks, std::int16_t level) override {
    held.push_back({ticks, level, true});
  }
  void SpeakerSwitch(std::uint64_t ticks, std::int16_t level) override {
    held.push_back({ticks, level, false});
  }
  std::vector<Held> held;
};

class CountingHandler : public platform::IoHandler {
 public:
  std::uint8_t Read(std::uint16_t port) override { return static_cast<std::uint8_t>(port); }
  void Write(std::uint16_t, std::uint8_t value) override { written.push_back(value); }
  std::vector<std::uint8_t> written;
};

TEST(EmulatedPortBus, UnmappedPortsReadFFAndRegistrationsUnmapThemselves) {
  EmulatedPortBus bus(kBusTicksPerSecond, nullptr);
  CountingHandler handler;
  EXPECT_EQ(bus.inb(0x331), 0xFF);
  bus.outb(0x331, 5);
  {
    platform::PortRegistration registration(bus, 0x330, 2, handler);
    EXPECT_EQ(bus.inb(0x331), 0x31);
    EXPECT_EQ(bus.inb(0x332), 0xFF);
    bus.outb(0x330, 7);
    EXPECT_THROW(platform::PortRegistration(bus, 0x331, 1, handler), std::logic_error);
  }
  EXPECT_EQ(bus.inb(0x331), 0xFF);
  bus.outb(0x330, 8);
  EXPECT_EQ(handler.written, (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(bus.Time().ticks, 7u);  // one tick per access, mapped or not
}

TEST(BusTiming, TicksConvertWithoutDrift) {
  EXPECT_EQ(platform::TicksToNanoseconds(kBusTicksPerSecond, kBusTicksPerSecond), 1'000'000'000u);
  EXPECT_EQ(platform::TicksToNanoseconds(kBusTicksPerSecond * 36'000, kBusTicksPerSecond),
            36'000'000'000'000u);
  EXPECT_EQ(platform::TicksToNanoseconds(58, kBusTicksPerSecond),
            90'702u);  // one sample at Speed 50: 1/11,025 s
}

// The driver on an unpaced bus with the DSP at 0x220, recording what reaches the DAC.
struct EmulatedCard {
  EmulatedCard() {
    card.DetectBlaster();
    output.held.clear();
  }
  EmulatedPortBus bus{kBusTicksPerSecond, nullptr};
  RecordingOutput output;
  platform::MappedDsp dsp{bus, 0x220, output};
  std::int16_t speed = 50;
  kelvane::SoundBlaster card{bus};
};

TEST(EmulatedDsp, AnswersTheProbeAndTheReset) {
  EmulatedCard emulated;
  EXPECT_TRUE(emulated.card.CardPresent());
  EXPECT_EQ(emulated.card.CardBase(), 0x220);
  // Ten attempts at 0x210, where the empty bus reads 0xFF, then one here: 4 accesses each.
  EXPECT_EQ(emulated.bus.Time().ticks, 11u * 4);
  EXPECT_TRUE(emulated.card.ResetDSP());
  EXPECT_EQ(emulated.bus.inb(0x22E) & 0x80, 0);  // the answer was taken
  EXPECT_EQ(emulated.bus.inb(0x22C) & 0x80, 0);  // ready for commands
}

TEST(EmulatedDsp, AnswersVersionAndIgnoresOtherCommandsWithTheirArguments) {
  EmulatedCard emulated;
  auto& bus = emulated.bus;
  bus.outb(0x22C, 0x40);  // time constant, one argument that must not be taken as a command
  bus.outb(0x22C, 0x10);
  bus.outb(0x22C, 0xE1);
  ASSERT_NE(bus.inb(0x22E) & 0x80, 0);
  EXPECT_EQ(bus.inb(0x22A), 2);
  EXPECT_EQ(bus.inb(0x22A), 0);
  EXPECT_EQ(bus.inb(0x22E) & 0x80, 0);
  EXPECT_TRUE(emulated.output.held.empty());
}

TEST(EmulatedDsp, HandsTheDriversSamplesToTheOutputAtTheRateSpeedSets) {
  for (const std::int16_t speed : {50, 25, 80}) {
    SCOPED_TRACE(speed);
    EmulatedCard emulated;
    emulated.speed = speed;
    emulated.card.SpeakerOn();
    const std::vector<std::uint8_t> bytes = {0x80, 0x00, 0xFF, 0x81, 0x7F, 0x10, 0xD3};
    for (const std::uint8_t b : bytes) emulated.card.OutputSample(b, emulated.speed);
    const auto& held = emulated.output.held;
    ASSERT_EQ(held.size(), 1 + bytes.size());  // the speaker, then each sample
    EXPECT_FALSE(held[0].written);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      EXPECT_EQ(held[i + 1].level, (bytes[i] - 128) * 256) << i;
      EXPECT_TRUE(held[i + 1].written) << i;
      if (i > 0) {
        EXPECT_EQ(held[i + 1].ticks - held[i].ticks, std::uint64_t(speed + 8)) << i;
      }
    }
  }
  // Speed 50: 58 ticks a sample, so the DAC runs at exactly 11,025 samples a second.
  EXPECT_EQ(kBusTicksPerSecond / 58, 11025u);
  EXPECT_EQ(kBusTicksPerSecond % 58, 0u);
}

TEST(EmulatedDsp, SpeakerOffIsSilenceAndOnBringsTheDacBack) {
  EmulatedCard emulated;
  auto& card = emulated.card;
  card.SpeakerOn();
  card.OutputSample(0xC0, emulated.speed);
  card.SpeakerOff();
  card.OutputSample(0x20, emulated.speed);
  card.SpeakerOn();
  std::vector<std::int16_t> levels;
  std::vector<bool> written;
  for (const Held& h : emulated.output.held) {
    levels.push_back(h.level);
    written.push_back(h.written);
  }
  EXPECT_EQ(levels, (std::vector<std::int16_t>{0, 0x40 * 256, 0, 0, -0x60 * 256}));
  EXPECT_EQ(written, (std::vector<bool>{false, true, false, true, false}));
  card.ResetDSP();  // the speaker keeps its state through a reset
  card.OutputSample(0x90, emulated.speed);
  EXPECT_EQ(emulated.output.held.back().level, 0x10 * 256);
}

// A wall clock that only moves when the bus sleeps (or the test says so), and watches the lead.
class FakeWallClock : public platform::WallClock {
 public:
  Instant Now() override {
    if (bus) {
      const auto emulated = std::chrono::nanoseconds(
          platform::TicksToNanoseconds(bus->Time().ticks, kBusTicksPerSecond));
      max_lead = std::max(max_lead, emulated - (now - start - idle));
    }
    return now;
  }
  void SleepUntil(Instant instant) override {
    ++sleeps;
    if (instant > now) now = instant;
  }
  void Idle(std::chrono::nanoseconds time) {
    now += time;
    idle += time;
  }
  const Instant start{};
  Instant now{};
  std::chrono::nanoseconds idle{0};
  std::chrono::nanoseconds max_lead{0};
  int sleeps = 0;
  const EmulatedPortBus* bus = nullptr;
};

TEST(Pacer, SleepsToKeepEmulatedTimeJustAheadOfTheWallClock) {
  FakeWallClock clock;
  EmulatedPortBus bus(kBusTicksPerSecond, &clock);
  clock.bus = &bus;
  for (std::uint64_t i = 0; i < kBusTicksPerSecond; ++i) bus.inb(0x22C);  // one emulated second
  const auto elapsed = clock.now - clock.start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(1000) - platform::Pacer::kMaxLead);
  EXPECT_LE(elapsed, std::chrono::milliseconds(1000) - platform::Pacer::kLeadAfterSleep);
  EXPECT_LE(clock.max_lead, platform::Pacer::kMaxLead + std::chrono::microseconds(200));
  EXPECT_GE(clock.sleeps, 150);  // about every 5 ms, not once per access
  EXPECT_LE(clock.sleeps, 250);
}

TEST(Pacer, AfterAnIdleSpellItRestartsFromTheWallClockInsteadOfRacing) {
  FakeWallClock clock;
  EmulatedPortBus bus(kBusTicksPerSecond, &clock);
  for (std::uint64_t i = 0; i < kBusTicksPerSecond / 10; ++i) bus.inb(0x22C);
  clock.Idle(std::chrono::seconds(5));
  const auto resumed = clock.now;
  for (std::uint64_t i = 0; i < kBusTicksPerSecond / 10; ++i) bus.inb(0x22C);
  // The second tenth of a second of emulated time takes its tenth of wall time again.
  EXPECT_GE(clock.now - resumed, std::chrono::milliseconds(100) - platform::Pacer::kMaxLead);
}

}  // namespace
