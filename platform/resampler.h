// Turns the card's DAC, a level held from one emulated tick to the next change, into device
// samples at a fixed rate. Each output sample is first the exact mean of the held level over
// its own period (a box filter: a change between two output instants lands as an in-between
// value in proportion to where it fell, so the DAC's steps keep their timing and no zipper
// noise appears when the DAC rate is not a divisor of the device rate); then a gentle low-pass
// of two one-pole sections (12 kHz each, about 7.7 kHz together, critically damped: a step
// rises smoothly without overshoot) softens the steps' images above the DAC's band as the
// card's own output filter did. A constant level comes out as exactly that level.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class Resampler {
 public:
  Resampler(std::uint64_t ticks_per_second, std::uint32_t output_rate);

  // Renders into `out` every output sample that ends by `ticks` with the level held until
  // then, and holds `level` from `ticks` on. A time before the last one counts as the last.
  void Hold(std::uint64_t ticks, std::int16_t level, std::vector<std::int16_t>& out);

 private:
  void Emit(std::vector<std::int16_t>& out);

  std::uint64_t tick_units_;    // one input tick, in units of the common time base
  std::uint64_t sample_units_;  // one output sample, in the same units
  std::uint64_t ticks_ = 0;     // rendered up to here
  std::uint64_t phase_ = 0;     // units already covered of the current output sample
  std::int64_t area_ = 0;       // level x units over that part
  int level_ = 0;
  double smoothing_;  // coefficient of each one-pole section
  double stage1_ = 0, stage2_ = 0;
};

}  // namespace platform
