/*
 * Turns timed level changes into samples by exact integer accounting. Hold charges the elapsed
 * time to the old level, and Emit closes each full period, filters its mean and appends it.
 */
#include "resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace platform {

namespace {
constexpr double kCornerHz = 12000.0;
}

Resampler::Resampler(std::uint64_t ticks_per_second, std::uint32_t output_rate) {
  // For 639,450 ticks and 44,100 samples a second the divisor is 22,050: a tick is 2 units and a
  // sample 29, so 14.5 ticks a sample stay exact.
  const std::uint64_t common = std::gcd(ticks_per_second, std::uint64_t{output_rate});
  tick_units_ = output_rate / common;
  sample_units_ = ticks_per_second / common;
  smoothing_ = 1.0 - std::exp(-2.0 * std::numbers::pi * kCornerHz / output_rate);
}

void Resampler::Hold(std::uint64_t ticks, std::int16_t level, std::vector<std::int16_t>& out) {
  if (ticks > ticks_) {
    std::uint64_t units = (ticks - ticks_) * tick_units_;
    ticks_ = ticks;
    while (phase_ + units >= sample_units_) {
      const std::uint64_t rest = sample_units_ - phase_;
      area_ += static_cast<std::int64_t>(level_) * static_cast<std::int64_t>(rest);
      units -= rest;
      Emit(out);
    }
    area_ += static_cast<std::int64_t>(level_) * static_cast<std::int64_t>(units);
    phase_ += units;
  }
  // Stored last, since the time rendered above belongs to the previous level.
  level_ = level;
}

void Resampler::Emit(std::vector<std::int16_t>& out) {
  const double mean = static_cast<double>(area_) / static_cast<double>(sample_units_);
  area_ = 0;
  phase_ = 0;
  stage1_ += smoothing_ * (mean - stage1_);
  stage2_ += smoothing_ * (stage1_ - stage2_);
  out.push_back(static_cast<std::int16_t>(std::clamp(std::lround(stage2_), -32768L, 32767L)));
}

}  // namespace platform
