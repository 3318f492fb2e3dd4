// SPDX-License-Identifier: GPL-2.0-or-later
// The driver's port traffic on fake buses: the probe, the reset, the speaker commands and the
// paced DAC output, access by access.
#include <gtest/gtest.h>

#include <algorithm>

#include "card_script.h"
#include "fakes.h"
#include "sound_blaster.h"

namespace {

using testing_support::PortAccess;
using testing_support::RecordingPortBus;

// Each test connects a SoundBlaster to a fake bus, calls the driver and compares the bus log with
// the expected reads and writes, in order or by count. The scripted DSP changes its answers as the
// driver writes resets and reads ports, so the values in an expected log depend on all that went
// before. Tests of a found card run the probe first and clear the log, which leaves only the
// traffic of the call under test. The reads are also the driver's way of passing time, so their
// exact number is part of what is checked.
constexpr PortAccess Read(std::uint16_t port, std::uint8_t value) { return {false, port, value}; }
constexpr PortAccess Write(std::uint16_t port, std::uint8_t value) { return {true, port, value}; }

int CountWrites(const std::vector<PortAccess>& log, std::uint16_t port, std::uint8_t value) {
  return static_cast<int>(std::count(log.begin(), log.end(), Write(port, value)));
}

// The value read is ignored, so busy and ready reads of a port count alike.
int CountReads(const std::vector<PortAccess>& log, std::uint16_t port) {
  return static_cast<int>(std::count_if(
      log.begin(), log.end(), [port](const PortAccess& a) { return !a.write && a.port == port; }));
}

struct ProbeCase {
  const char* name;
  std::uint16_t card_base;  // 0: no card at all
  int answers_from_reset;
  bool present;
  std::uint16_t ports[4];  // reset, read, write, status after the probe
  int attempts;            // resets written (1 then 0) over all bases
};

TEST(DetectBlaster, FindsTheCardOrGivesUpAfterSixtyAttempts) {
  // The probe goes up from 0x210 in steps of 0x10, ten attempts a base. A card at 0x240 is
  // therefore found after three full bases and one more reset, 31 in all; one at 0x220 that
  // answers its third reset takes 10 + 3 = 13.
  const ProbeCase cases[] = {
      {"card at 0x220", 0x220, 1, true, {0x226, 0x22A, 0x22C, 0x22E}, 11},
      {"card at 0x240", 0x240, 1, true, {0x246, 0x24A, 0x24C, 0x24E}, 31},
      {"answers on its third reset", 0x220, 3, true, {0x226, 0x22A, 0x22C, 0x22E}, 13},
      {"card at 0x260", 0x260, 1, true, {0x266, 0x26A, 0x26C, 0x26E}, 51},
      {"a DSP that never answers", 0x220, 0, false, {0x226, 0x22A, 0x22C, 0x22E}, 60},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPortBus bus;
    sb_test::ScriptedDsp dsp{.base = c.card_base, .answers_from_reset = c.answers_from_reset};
    dsp.Attach(bus);
    kelvane::SoundBlaster card(bus);
    card.DetectBlaster();
    EXPECT_EQ(card.CardPresent(), c.present);
    if (c.present) {
      EXPECT_EQ(card.CardBase(), c.card_base);
    }
    // The ports are checked after a failed probe too: they must then be those of 0x220, not of
    // 0x260, the last base tried.
    EXPECT_EQ(card.ResetPort(), c.ports[0]);
    EXPECT_EQ(card.ReadPort(), c.ports[1]);
    EXPECT_EQ(card.WritePort(), c.ports[2]);
    EXPECT_EQ(card.StatusPort(), c.ports[3]);
    int attempts = 0;
    for (std::uint16_t base = 0x210; base <= 0x260; base += 0x10) {
      const int here = CountWrites(bus.log, base + 6, 0);
      // Every 1 written to a reset port needs its 0, or the DSP would be left held in reset.
      EXPECT_EQ(CountWrites(bus.log, base + 6, 1), here);
      EXPECT_LE(here, 10) << "base " << std::hex << base;
      attempts += here;
    }
    EXPECT_EQ(attempts, c.attempts);
  }
}

TEST(DetectBlaster, EachAttemptPulsesResetThenPollsStatus) {
  RecordingPortBus bus;
  sb_test::ScriptedDsp dsp{.base = 0x210, .answers_from_reset = 2};
  dsp.Attach(bus);
  kelvane::SoundBlaster card(bus);
  card.DetectBlaster();
  std::vector<PortAccess> expected = {Write(0x216, 1), Write(0x216, 0)};
  // The first reset gets no answer, so the status is polled 50 times and the data port is not read
  // before the next pulse. The log must end with the 0xAA, as a found card stops the probe.
  for (int i = 0; i < 50; ++i) expected.push_back(Read(0x21E, 0x7F));
  expected.insert(expected.end(),
                  {Write(0x216, 1), Write(0x216, 0), Read(0x21E, 0xFF), Read(0x21A, 0xAA)});
  EXPECT_EQ(bus.log, expected);
}

TEST(DetectBlaster, NoCardCostsSixtyAttempts) {
  // A floating bus that reads 0 never shows a waiting byte: 50 status reads per attempt.
  RecordingPortBus zero_bus;
  zero_bus.on_read = [](std::uint16_t) -> std::uint8_t { return 0x00; };
  // An empty bus reads 0xFF: bit 7 looks set, and the data read (0xFF) is not 0xAA.
  RecordingPortBus empty_bus;
  struct {
    RecordingPortBus& bus;
    int status_reads;
    int data_reads;
  } cases[] = {{zero_bus, 3000, 0}, {empty_bus, 60, 60}};
  // Each case refers to its bus, so the log read below is the one the driver wrote to.
  for (auto& c : cases) {
    kelvane::SoundBlaster card(c.bus);
    card.DetectBlaster();
    EXPECT_FALSE(card.CardPresent());
    int status_reads = 0, data_reads = 0, resets = 0;
    for (std::uint16_t base = 0x210; base <= 0x260; base += 0x10) {
      status_reads += CountReads(c.bus.log, base + 0xE);
      data_reads += CountReads(c.bus.log, base + 0xA);
      resets += CountWrites(c.bus.log, base + 6, 1);
    }
    EXPECT_EQ(resets, 60);
    EXPECT_EQ(status_reads, c.status_reads);
    EXPECT_EQ(data_reads, c.data_reads);
    // The 120 is two reset writes for each of the 60 attempts. The sums are 3120 accesses on the
    // bus of zeros and 240 on the empty one, so nothing else may touch the ports.
    EXPECT_EQ(c.bus.log.size(), std::size_t(120 + c.status_reads + c.data_reads));
    EXPECT_EQ(card.WritePort(), 0x22C);
  }
}

// A card found at 0x220 on a scripted DSP, with the log cleared after the probe.
struct FoundCard {
  // The handlers keep a pointer to dsp, so a FoundCard must stay where it was built, but a test
  // may change the script's fields afterwards and the next access follows them. The bus is
  // declared before the card, which is constructed from it.
  explicit FoundCard(int answers_from_reset = 1) {
    dsp.answers_from_reset = answers_from_reset;
    dsp.Attach(bus);
    card.DetectBlaster();
    bus.log.clear();
  }
  RecordingPortBus bus;
  sb_test::ScriptedDsp dsp;
  std::int16_t speed = 50;
  kelvane::SoundBlaster card{bus};
};

TEST(ResetDSP, PulsesResetWithDelayReadsAndTakesTheAnswer) {
  FoundCard found;
  EXPECT_TRUE(found.card.ResetDSP());
  std::vector<PortAccess> expected = {Write(0x226, 1)};
  // The probe has already taken its answer, so the status reads 0x7F until the pulse ends.
  for (int i = 0; i < 6; ++i) expected.push_back(Read(0x22E, 0x7F));
  expected.push_back(Write(0x226, 0));
  // These six reads are a fixed delay: they already show a waiting byte, yet the driver finishes
  // them and polls once more before it takes the answer.
  for (int i = 0; i < 6; ++i) expected.push_back(Read(0x22E, 0xFF));
  expected.push_back(Read(0x22E, 0xFF));
  expected.push_back(Read(0x22A, 0xAA));
  EXPECT_EQ(found.bus.log, expected);
}

TEST(ResetDSP, FailsWhenTheAnswerIsWrongOrLate) {
  {
    FoundCard found;
    found.dsp.answers_from_reset = 0;  // from now on the DSP stays silent
    EXPECT_FALSE(found.card.ResetDSP());
    // The 12 are the two delays of six reads. The wait after them is bounded, and when it runs out
    // the data port is left alone.
    EXPECT_EQ(CountReads(found.bus.log, 0x22E), 12 + kelvane::SoundBlaster::kStatusWaitReads);
    EXPECT_EQ(CountReads(found.bus.log, 0x22A), 0);
  }
  {
    FoundCard found;
    found.bus.on_read = [](std::uint16_t port) -> std::uint8_t {
      return port == 0x22A ? 0x55 : 0xFF;
    };
    EXPECT_FALSE(found.card.ResetDSP());
    EXPECT_EQ(found.bus.log.back(), Read(0x22A, 0x55));
  }
}

// The probe is not run here, and until it has found a card these calls must not touch the bus.
TEST(CardAbsent, ResetAndSpeakerDoNothing) {
  RecordingPortBus bus;
  kelvane::SoundBlaster card(bus);
  EXPECT_FALSE(card.ResetDSP());
  card.SpeakerOn();
  card.SpeakerOff();
  EXPECT_TRUE(bus.log.empty());
}

TEST(Speaker, WaitsForTheWriteBufferThenSendsTheCommand) {
  struct {
    int busy_reads;
    // Three busy reads need a fourth that shows ready. The last case stays busy beyond the limit:
    // the driver stops waiting after kStatusWaitReads and sends the command all the same.
    int expected_reads;
  } cases[] = {{0, 1}, {3, 4}, {1'000'000, kelvane::SoundBlaster::kStatusWaitReads}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busy_reads);
    FoundCard found;
    found.dsp.busy_reads = c.busy_reads;
    found.card.SpeakerOn();
    ASSERT_EQ(found.bus.log.size(), std::size_t(c.expected_reads + 1));
    EXPECT_EQ(CountReads(found.bus.log, 0x22C), c.expected_reads);
    EXPECT_EQ(found.bus.log.back(), Write(0x22C, 0xD1));
    found.bus.log.clear();
    // The long case leaves busy reads over, which would delay SpeakerOff, so they are cleared
    // first.
    found.dsp.busy_reads = 0;
    found.card.SpeakerOff();
    EXPECT_EQ(found.bus.log, (std::vector<PortAccess>{Read(0x22C, 0x7F), Write(0x22C, 0xD3)}));
  }
}

// This works without a probe, on the default port 0x22C. Every read gives 0xFF, bit 7 set, and the
// output still goes ahead, so the reads only pace it: 6 before the command and speed before the
// sample, 6 + 25 = 31 or 6 + 50 = 56.
TEST(OutputSample, SixReadsCommandSpeedReadsSample) {
  for (const std::int16_t speed : {25, 50}) {
    SCOPED_TRACE(speed);
    RecordingPortBus bus;
    kelvane::SoundBlaster card(bus);
    card.OutputSample(0x9C, speed);
    std::vector<PortAccess> expected(6, Read(0x22C, 0xFF));
    expected.push_back(Write(0x22C, 0x10));
    expected.insert(expected.end(), speed, Read(0x22C, 0xFF));
    expected.push_back(Write(0x22C, 0x9C));
    EXPECT_EQ(bus.log, expected);
    EXPECT_EQ(CountReads(bus.log, 0x22C), speed == 25 ? 31 : 56);
  }
}

TEST(OutputSample, FollowsSpeedAsItChangesAndTheFoundBase) {
  RecordingPortBus bus;
  sb_test::ScriptedDsp dsp{.base = 0x240};
  dsp.Attach(bus);
  std::int16_t speed = 50;
  kelvane::SoundBlaster card(bus);
  card.DetectBlaster();
  bus.log.clear();
  card.SpeakerOn();
  card.OutputSample(1, speed);
  speed = 26;
  card.OutputSample(2, speed);
  EXPECT_TRUE(std::all_of(bus.log.begin(), bus.log.end(),
                          [](const PortAccess& a) { return a.port == 0x24C; }));
  // SpeakerOn takes one status read and one write. A sample takes 6 + 1 + speed + 1 accesses, 58
  // at speed 50 and 34 at 26, so the speed must be taken anew on each call.
  EXPECT_EQ(bus.log.size(), std::size_t(2 + 58 + 34));
  const sb_test::DspTraffic traffic = sb_test::Decode(bus.log, 0x24C);
  EXPECT_EQ(traffic.samples, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(traffic.commands, (std::vector<std::uint8_t>{0xD1}));
}

}  // namespace
