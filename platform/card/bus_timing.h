// The emulated time of the port bus and its pacing against the wall clock. Every port access
// costs one tick, and a tick lasts 1 / 639,450 s: one sample of the driver's direct output at
// Speed 50 is 6 + 50 reads and 2 writes, 58 ticks, so Speed 50 plays 11,025 samples a second
// and each step of Speed adds one tick per sample. The Pacer keeps emulated time at most
// kMaxLead ahead of the wall clock by sleeping; when the bus falls far behind (it was idle), it
// takes the wall clock as the new reference instead of catching up in a burst.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

inline constexpr std::uint64_t kTicksPerSecond = 11025 * 58;

// Emulated time in ticks, counted from the bus's creation. It advances only with port accesses.
struct EmulatedTime {
  std::uint64_t ticks = 0;
};

// Nanoseconds of `ticks` emulated ticks, exact to the nanosecond without drift.
constexpr std::uint64_t TicksToNanoseconds(std::uint64_t ticks) {
  return ticks / kTicksPerSecond * 1'000'000'000 +
         ticks % kTicksPerSecond * 1'000'000'000 / kTicksPerSecond;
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

  explicit Pacer(WallClock& clock);

  // Called with the current emulated time, often (the bus calls it every few dozen ticks).
  void Pace(std::uint64_t ticks);

 private:
  WallClock& clock_;
  std::uint64_t origin_ticks_ = 0;
  WallClock::Instant origin_wall_;
};

}  // namespace platform
