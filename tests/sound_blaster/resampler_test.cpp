// SPDX-License-Identifier: GPL-2.0-or-later
// The conversion of the DAC's writes to device samples on its own, against a simulated wall
// clock: the emulation writes each sample a little ahead of its time, as the paced bus does, and
// the device takes 441 samples every 10 ms. What it gets: the sounds' lengths at every Speed,
// their levels, smooth starts and ends, joins without a glitch, pauses, a late emulation.
#include "resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "bus_timing.h"
#include "card_calibration.h"

namespace {

using kelvane::kBusTicksPerSecond;
using platform::DacResampler;
using Instant = DacResampler::Instant;
using std::chrono::milliseconds;

constexpr std::size_t kPeriod = 441;
constexpr double kOutputsPerTick = 44100.0 / kBusTicksPerSecond;

std::uint64_t Ticks(int speed) { return static_cast<std::uint64_t>(speed) + 8; }

struct TimedWrite {
  std::uint64_t ticks;
  std::int16_t level;
  Instant wall;  // when the emulation makes it
};

// The writes of a run of the driver: `levels` at `speed`, the first at emulated tick `first`,
// written at wall time `start` plus their emulated time since `first` times `slowness`, less the
// 12 ms that the paced bus runs ahead.
std::vector<TimedWrite> Sound(std::uint64_t first, int speed,
                              const std::vector<std::int16_t>& levels, Instant start,
                              double slowness = 1) {
  std::vector<TimedWrite> writes;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const std::uint64_t ticks = first + i * Ticks(speed);
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(double(ticks - first) / kBusTicksPerSecond * slowness));
    writes.push_back({ticks, levels[i], std::max(start, start + since - milliseconds(12))});
  }
  return writes;
}

std::vector<std::int16_t> Level(std::size_t count, std::int16_t level) {
  return std::vector<std::int16_t>(count, level);
}

std::vector<std::int16_t> Sine(std::size_t count, double hz, int speed) {
  std::vector<std::int16_t> levels(count);
  const double rate = double(kBusTicksPerSecond) / double(Ticks(speed));
  for (std::size_t i = 0; i < count; ++i) {
    levels[i] = static_cast<std::int16_t>(
        256 * std::lround(127 * std::sin(2 * 3.14159265358979 * hz * double(i) / rate)));
  }
  return levels;
}

struct Played {
  std::vector<std::int16_t> samples;
  std::vector<bool> waited;  // per period: the device caught up and the timeline waited
};

// Runs the device until everything written has played and a quarter of a second more.
Played Play(const std::vector<TimedWrite>& writes) {
  DacResampler resampler(kPeriod, kBusTicksPerSecond);
  Played played;
  const Instant begin = writes.empty() ? Instant{} : writes.front().wall;
  std::size_t next = 0;
  Instant last_write = begin;
  int idle_periods = 0;
  for (Instant now = begin; idle_periods < 25; now += milliseconds(10)) {
    for (; next < writes.size() && writes[next].wall <= now; ++next) {
      resampler.Write(writes[next].ticks, writes[next].level);
      last_write = writes[next].wall;
    }
    std::int16_t out[kPeriod];
    played.waited.push_back(!resampler.Render(out, kPeriod, now, last_write));
    played.samples.insert(played.samples.end(), out, out + kPeriod);
    idle_periods = next == writes.size() && resampler.Idle() ? idle_periods + 1 : 0;
    if (played.samples.size() > 44100 * 300) break;
  }
  return played;
}

std::vector<TimedWrite> Join(std::vector<TimedWrite> a, const std::vector<TimedWrite>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The stretch of samples more than `threshold` away from silence, as offsets.
struct Stretch {
  std::ptrdiff_t first, last;  // last is one past
  std::ptrdiff_t Length() const { return last - first; }
};
Stretch Loud(const std::vector<std::int16_t>& samples, int threshold) {
  const auto loud = [&](std::int16_t s) { return std::abs(s) > threshold; };
  const auto first = std::find_if(samples.begin(), samples.end(), loud);
  const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
  return {first - samples.begin(), last - samples.begin()};
}

int LargestStep(const std::vector<std::int16_t>& samples) {
  int largest = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
  }
  return largest;
}

const Instant kStart = Instant{} + std::chrono::seconds(1);

TEST(DacResampler, EverySpeedKeepsTheSoundsLengthAndLevel) {
  struct Case {
    int speed;
    std::size_t samples;
    double length_error, level_error;  // at 19.5 Hz the edges ring for most of a second
  } cases[] = {{50, 11025, 2, 16}, {25, 19377, 2, 16}, {80, 3000, 2, 16}, {32767, 20, 10, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    const Played played = Play(Sound(1000, c.speed, Level(c.samples, 16384), kStart));
    const Stretch loud = Loud(played.samples, 8192);
    // Half way up and down the edges: exactly the samples' time.
    EXPECT_NEAR(double(loud.Length()), double(c.samples * Ticks(c.speed)) * kOutputsPerTick,
                c.length_error);
    const std::int16_t middle = played.samples[std::size_t(loud.first + loud.Length() / 2)];
    EXPECT_NEAR(middle, 16384, c.level_error);
    EXPECT_TRUE(std::none_of(played.waited.begin(), played.waited.end(), [](bool w) { return w; }));
  }
}

TEST(DacResampler, AMinuteAtSpeed25DoesNotDrift) {
  const std::size_t samples = 60 * 19377;
  const Played played = Play(Sound(0, 25, Level(samples, -16384), kStart));
  EXPECT_NEAR(double(Loud(played.samples, 8192).Length()), double(samples * 33) * kOutputsPerTick,
              2);
}

TEST(DacResampler, ASoundStartsAndEndsAsSmoothlyAsItsSamples) {
  // A sound that starts and stops on a loud level rises from silence and falls back to it as a
  // band-limited edge: from and to exact silence through the filter's faint ringing, no faster
  // than its bandwidth allows (a quarter of the level per device sample at 11,025 Hz), where a
  // filter cut off at the sound's ends would jump by half the level.
  constexpr int kLevel = 24576;
  for (const int speed : {50, 25}) {
    SCOPED_TRACE(speed);
    const Played played = Play(Sound(500, speed, Level(2000, kLevel), kStart));
    const double rate = double(kBusTicksPerSecond) / double(Ticks(speed));
    EXPECT_LT(LargestStep(played.samples), 1.2 * kLevel * rate / 44100);
    const Stretch sound = Loud(played.samples, 0);
    ASSERT_GT(sound.first, 0);
    ASSERT_LT(std::size_t(sound.last), played.samples.size());
    EXPECT_LT(std::abs(played.samples[std::size_t(sound.first)]), kLevel / 100);
    EXPECT_LT(std::abs(played.samples[std::size_t(sound.last - 1)]), kLevel / 100);
    const auto peak = *std::max_element(played.samples.begin(), played.samples.end());
    EXPECT_LT(peak, kLevel * 1.15);  // the edge's overshoot, no more
  }
}

// The driver's next sound, right after another: it begins two ticks later than its Speed's
// interval (its speaker command), at the same Speed or after "i" or "d".
std::vector<TimedWrite> TwoSounds(int first_speed, int second_speed, std::int16_t level) {
  const auto first = Sound(0, first_speed, Level(3000, level), kStart);
  const std::uint64_t next = first.back().ticks + Ticks(second_speed) + 2;
  const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(double(next) / kBusTicksPerSecond));
  return Join(first, Sound(next, second_speed, Level(3000, level), kStart + at));
}

TEST(DacResampler, ASoundRightAfterAnotherAtItsSpeedJoinsSeamlessly) {
  // A level held across the join stays level, and the two last exactly as long as their samples.
  const Played played = Play(TwoSounds(50, 50, 16384));
  const Stretch loud = Loud(played.samples, 8192);
  EXPECT_NEAR(double(loud.Length()), 6000.0 * 58 * kOutputsPerTick, 2);
  const auto [low, high] = std::minmax_element(played.samples.begin() + loud.first + 200,
                                               played.samples.begin() + loud.last - 200);
  EXPECT_GT(*low, 16384 - 64);
  EXPECT_LT(*high, 16384 + 64);
}

TEST(DacResampler, ASoundRightAfterAnotherAtAnotherSpeedKeepsBothWhole) {
  // The second follows at once where its filter is ready in time, after a short silence where
  // it is not; either way both sounds last as long as their samples, and nothing jumps faster
  // than the wider band of the two allows.
  struct Case {
    int first_speed, second_speed;
  } cases[] = {{50, 51}, {51, 50}, {50, 25}, {25, 50}, {50, 45}, {45, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first_speed) + " then " + std::to_string(c.second_speed));
    const Played played = Play(TwoSounds(c.first_speed, c.second_speed, 16384));
    const auto loud = std::count_if(played.samples.begin(), played.samples.end(),
                                    [](std::int16_t s) { return s > 8192; });
    EXPECT_NEAR(double(loud),
                3000.0 * double(Ticks(c.first_speed) + Ticks(c.second_speed)) * kOutputsPerTick, 4);
    const double widest =
        double(kBusTicksPerSecond) / double(std::min(Ticks(c.first_speed), Ticks(c.second_speed)));
    EXPECT_LT(LargestStep(played.samples), 1.2 * 16384 * widest / 44100);
    EXPECT_TRUE(std::none_of(played.waited.begin(), played.waited.end(), [](bool w) { return w; }));
  }
}

TEST(DacResampler, APauseEndsTheSoundAndTheNextStartsAfresh) {
  // While the editor waits for a key nothing is written and emulated time stands still: the
  // first sound plays out to silence, the second comes after the pause, both whole.
  // Whole periods of a 441 Hz sine, from and to its zero: no step much beyond the sine's own,
  // 2,042 a device sample.
  const auto first = Sound(0, 50, Sine(4000, 441, 50), kStart);
  const auto second =
      Sound(first.back().ticks + 60, 50, Sine(4000, 441, 50), kStart + milliseconds(1400));
  const Played played = Play(Join(first, second));
  EXPECT_LT(LargestStep(played.samples), 2042 * 5 / 4);
  std::vector<Stretch> sounds;
  std::ptrdiff_t silent = 0;
  for (std::size_t i = 0; i < played.samples.size(); ++i) {
    if (played.samples[i] == 0) {
      ++silent;
      continue;
    }
    if (sounds.empty() || silent > 4410) sounds.push_back({std::ptrdiff_t(i), std::ptrdiff_t(i)});
    sounds.back().last = std::ptrdiff_t(i) + 1;
    silent = 0;
  }
  ASSERT_EQ(sounds.size(), 2u);
  for (const Stretch& sound : sounds) {  // with the filter's faint ringing on either side
    EXPECT_GE(sound.Length(), 4000 * 4);
    EXPECT_LE(sound.Length(), 4000 * 4 + 2 * 40 * 4);
  }
  EXPECT_GT(sounds[1].first - sounds[0].last, 44100 * 1 / 2);
}

TEST(DacResampler, ALateEmulationOnlyDelaysTheSound) {
  // The emulation writes at half speed for a while: the device catches up and waits, but with
  // its waits left out it gets exactly what it gets from an emulation on time.
  const auto levels = Sine(11025, 1000, 50);
  const Played on_time = Play(Sound(0, 50, levels, kStart));
  const Played late = Play(Sound(0, 50, levels, kStart, 2.0));
  ASSERT_TRUE(std::any_of(late.waited.begin(), late.waited.end(), [](bool w) { return w; }));
  std::vector<std::int16_t> kept;
  for (std::size_t period = 0; period < late.waited.size(); ++period) {
    if (late.waited[period]) continue;
    kept.insert(kept.end(), late.samples.begin() + period * kPeriod,
                late.samples.begin() + (period + 1) * kPeriod);
  }
  const Stretch a = Loud(on_time.samples, 0), b = Loud(kept, 0);
  ASSERT_EQ(a.Length(), b.Length());
  EXPECT_TRUE(std::equal(on_time.samples.begin() + a.first, on_time.samples.begin() + a.last,
                         kept.begin() + b.first));
}

}  // namespace
