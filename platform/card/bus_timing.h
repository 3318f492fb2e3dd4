// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated time of the port bus and its pacing against the wall clock. Every port access
// costs one tick; the bus's owner chooses how long a tick lasts, as the number of ticks in one
// second (the sound editor calibrates it to its playback loop). The Pacer keeps emulated time at
// most kMaxLead ahead of the wall clock by sleeping; when the bus falls far behind (it was idle),
// it takes the wall clock as the new reference instead of catching up in a burst.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Emulated time in ticks, counted from the bus's creation. It advances only with port accesses;
// `ticks_per_second` is the length of a tick, fixed for the bus's lifetime.
struct EmulatedTime {
  std::uint64_t ticks = 0;
  std::uint64_t ticks_per_second = 1;
};

// Nanoseconds of `ticks` emulated ticks of 1 / `ticks_per_second` s each, exact to the
// nanosecond without drift.
constexpr std::uint64_t TicksToNanoseconds(std::uint64_t ticks, std::uint64_t ticks_per_second) {
  return ticks / ticks_per_second * 1'000'000'000 +
         ticks % ticks_per_second * 1'000'000'000 / ticks_per_second;
}

// The wall clock the pacer reads and sleeps on; tests inject one that only records.
class WallClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  virtual ~WallClock() = default;
  virtual Instant Now() = 0;
  virtual void SleepUntil(Instant instant) = 0;
};

// The process's steady clock; sleeps with std::this_thread::sleep_until.
WallClock& SystemWallClock();

class Pacer {
 public:
  // Emulated time may run this far ahead of the wall clock before the bus sleeps...
  static constexpr std::chrono::milliseconds kMaxLead{15};
  // ...and a sleep lasts until it is only this far ahead, so the bus sleeps about every 5 ms.
  static constexpr std::chrono::milliseconds kLeadAfterSleep{10};
  // Further behind than this, the bus was idle: the wall clock becomes the new reference.
  static constexpr std::chrono::milliseconds kMaxLag{50};

  Pacer(WallClock& clock, std::uint64_t ticks_per_second);

  // Called with the current emulated time, often (the bus calls it every few dozen ticks).
  void Pace(std::uint64_t ticks);

 private:
  WallClock& clock_;
  std::uint64_t ticks_per_second_;
  std::uint64_t origin_ticks_ = 0;
  WallClock::Instant origin_wall_;
};

}  // namespace platform
