// SPDX-License-Identifier: GPL-2.0-or-later
#include "bus_timing.h"

#include <thread>

namespace platform {

namespace {
// Holds emulated time near a steady clock by measuring both from a shared pair of origins, one in
// ticks and one in wall time.
class SteadyWallClock : public WallClock {
 public:
  Instant Now() override { return std::chrono::steady_clock::now(); }
  void SleepUntil(Instant instant) override { std::this_thread::sleep_until(instant); }
};
}  // namespace

WallClock& SystemWallClock() {
  static SteadyWallClock clock;
  return clock;
}

Pacer::Pacer(WallClock& clock, std::uint64_t ticks_per_second)
    : clock_(clock), ticks_per_second_(ticks_per_second), origin_wall_(clock.Now()) {}

void Pacer::Pace(std::uint64_t ticks) {
  // At 1,000,000 ticks a second, 20,000 ticks past the origin are 20 ms; if 4 ms have passed, the
  // sleep ends at 10 ms.
  const auto emulated = origin_wall_ + std::chrono::nanoseconds(TicksToNanoseconds(
                                           ticks - origin_ticks_, ticks_per_second_));
  const auto now = clock_.Now();
  if (emulated > now + kMaxLead) {
    clock_.SleepUntil(emulated - kLeadAfterSleep);
  } else if (emulated + kMaxLag < now) {
    // Both origins move together, so the next call starts from zero lag.
    origin_ticks_ = ticks;
    origin_wall_ = now;
  }
}

}  // namespace platform
