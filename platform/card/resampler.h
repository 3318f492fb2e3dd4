// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the card's DAC writes into device samples at 44,100 Hz, band-limited: the DAC takes a new
// level at each direct-mode write, so a run of writes at one steady interval of emulated ticks is
// a stream of samples at its own rate, ticks per second / interval (58 ticks of 1 / 639,450 s
// give 11,025 Hz). libsoxr converts each stream with a linear-phase windowed-sinc filter: flat to
// 0.45 of the stream's rate, its images and aliases more than 100 dB down from 0.545 of it.
//
// A stream begins and ends in silence (zeros at its rate before its first and after its last
// sample), so a sound that starts or stops on a loud sample rises and falls as band-limited as
// the rest of it. The output is linear in the samples, so where a new stream begins while an old
// one ends (a sound right after another, another rate, an irregular gap) the two are added,
// each placed at its emulated ticks, the new one right where the old one's last sample ends when
// it follows without a pause: the change is as smooth as the samples, and no time is lost. A stream
// ends when a write does not come at its interval, or when nothing has been written for a moment
// (the driver has stopped: while the editor waits for a key, nothing is written and emulated time
// stands still).
//
// The device's timeline: a stream that starts after silence is placed a lead ahead of what the
// device plays, as soon as its first output is ready; the lead is long enough for the stream's
// end to be converted before the device gets there. The streams that follow it are placed at
// their ticks, unless the device would then come too close to one when its conversion begins (a
// slower rate's filter takes longer to start): that one starts later, after a short silence. When
// the device catches up with a sound still being written (the emulation fell behind), Render gives
// silence and the timeline waits instead of skipping the missing part.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class DacResampler {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr int kRate = 44100;

  // `period_samples`: how many device samples one Render gives at a time; `ticks_per_second`:
  // the length of the emulated ticks that Write is given.
  DacResampler(std::size_t period_samples, std::uint64_t ticks_per_second);
  ~DacResampler();
  DacResampler(const DacResampler&) = delete;
  DacResampler& operator=(const DacResampler&) = delete;

  // The DAC took `level` at emulated tick `ticks` (not before the previous write's).
  void Write(std::uint64_t ticks, std::int16_t level);
  // Samples taken by Write and not yet converted.
  std::size_t Pending() const;

  // Fills `out` with the next `count` device samples, at wall time `now`, when the driver wrote
  // last at `last_write` (pass `now` while writes are on their way). False when the device has
  // caught up with the sound being written: then `out` is silence and the timeline waits.
  bool Render(std::int16_t* out, std::size_t count, Instant now, Instant last_write);

  // Nothing written is left to play.
  bool Idle() const;

 private:
  struct Stream;

  Stream* OpenStream() const;
  void Begin(Stream& stream, std::uint64_t period);
  void End(Stream& stream);
  void Pump(Stream& stream);
  std::int64_t Lead(const Stream& stream) const;
  void Place(Stream& stream);
  void Catch(Stream& stream, std::size_t first);
  void FollowFrom(const Stream& stream);
  void Mix(Stream& stream, const float* samples, std::size_t count);
  double Position(double ticks) const;
  double OutputsPerSample(std::uint64_t period) const;
  std::chrono::nanoseconds WallTime(std::uint64_t ticks) const;
  std::chrono::nanoseconds QuietLimit(const Stream& stream) const;

  std::size_t period_samples_;
  std::uint64_t ticks_per_second_;
  // Device samples per emulated tick, kRate / ticks_per_second_ as a reduced fraction.
  std::int64_t outputs_per_tick_num_, outputs_per_tick_den_;
  // The longest interval that still makes a stream, in ticks.
  std::uint64_t max_period_;
  std::vector<std::unique_ptr<Stream>> streams_;  // by their first tick; only the last is open
  std::uint64_t last_period_;
  // Device positions count output samples; play_ is the next one the device gets.
  std::int64_t play_ = 0;
  std::int64_t mix_end_ = 0;  // past the last position any stream has added to
  std::vector<float> mix_;    // the streams' sum, for positions play_ to play_ + its size
  // Where emulated ticks land on the device's timeline, once a stream after silence was placed.
  bool has_timeline_ = false;
  double timeline_tick_ = 0;
  double timeline_position_ = 0;
  // The stream that ended last: its last write, its period, where its last sample ends.
  bool has_previous_ = false;
  std::uint64_t previous_last_tick_ = 0;
  std::uint64_t previous_period_ = 0;
  double previous_end_ = 0;
};

}  // namespace platform
