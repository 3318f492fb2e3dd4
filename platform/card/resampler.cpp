// SPDX-License-Identifier: GPL-2.0-or-later
#include "resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "bus_timing.h"

namespace platform {

namespace {

// Zeros before and after each stream: the filter reaches 37 samples to either side of a sample.
constexpr std::size_t kEdgeZeros = 48;
// Writes further apart than this are no stream: the card's slowest driver writes a sample about
// every 51 ms.
constexpr std::chrono::nanoseconds kMaxInterval{51'256'000};
// The rate of a lone sample, which has no interval of its own until a stream follows it.
constexpr std::uint64_t kLoneSampleRate = 11025;
constexpr std::size_t kMixSize = 1 << 16;  // about 1.5 s of device samples
constexpr std::size_t kChunk = 1024;
// Without a write for this long beyond the stream's own interval, the driver has stopped; the
// emulation writes in bursts about 5 ms apart.
constexpr std::chrono::microseconds kQuiet{6000};
// What the device may run ahead of the wall clock's view of a stream being written: one burst.
constexpr std::chrono::microseconds kBurst{6000};

}  // namespace

std::chrono::nanoseconds DacResampler::WallTime(std::uint64_t ticks) const {
  return std::chrono::nanoseconds(TicksToNanoseconds(ticks, ticks_per_second_));
}

double DacResampler::OutputsPerSample(std::uint64_t period) const {
  return static_cast<double>(period) * outputs_per_tick_num_ / outputs_per_tick_den_;
}

struct DacResampler::Stream {
  ~Stream() {
    if (soxr) soxr_delete(soxr);
  }
  soxr_t soxr = nullptr;
  std::uint64_t period = 0;  // ticks from one sample to the next; 0 until the second write
  std::uint64_t first_tick = 0, last_tick = 0;
  std::size_t count = 1;  // samples written
  // Where its first sample sits in emulated time, in ticks: its own tick, or right where the
  // stream before it ended when it followed that one without a pause.
  double origin = 0;
  std::vector<float> input;  // the samples, edge zeros included; the first `fed` are converted
  std::size_t fed = 0;
  bool open = true;           // takes further writes; once false, the end of input is given to soxr
  bool done = false;          // everything is out
  bool placed = false;        // `start` is known
  std::int64_t start = 0;     // device position of the stream's first output (its first zero)
  std::int64_t produced = 0;  // outputs so far
};

DacResampler::DacResampler(std::size_t period_samples, std::uint64_t ticks_per_second)
    : period_samples_(period_samples),
      ticks_per_second_(ticks_per_second),
      outputs_per_tick_num_(
          kRate / static_cast<std::int64_t>(std::gcd(std::uint64_t{kRate}, ticks_per_second))),
      outputs_per_tick_den_(static_cast<std::int64_t>(
          ticks_per_second / std::gcd(std::uint64_t{kRate}, ticks_per_second))),
      max_period_(static_cast<std::uint64_t>(std::chrono::duration<double>(kMaxInterval).count() *
                                             double(ticks_per_second))),
      last_period_(ticks_per_second / kLoneSampleRate),
      mix_(kMixSize, 0.0f) {}

DacResampler::~DacResampler() = default;

DacResampler::Stream* DacResampler::OpenStream() const {
  return !streams_.empty() && streams_.back()->open ? streams_.back().get() : nullptr;
}

std::size_t DacResampler::Pending() const {
  std::size_t pending = 0;
  for (const auto& stream : streams_) pending += stream->input.size() - stream->fed;
  return pending;
}

void DacResampler::Write(std::uint64_t ticks, std::int16_t level) {
  if (Stream* const open = OpenStream()) {
    const std::uint64_t gap = ticks - open->last_tick;
    if (open->period == 0 && gap > 0 && gap <= max_period_) Begin(*open, gap);
    if (gap == open->period) {
      open->input.push_back(level);
      open->last_tick = ticks;
      ++open->count;
      return;
    }
    End(*open);
  }
  auto stream = std::make_unique<Stream>();
  stream->first_tick = stream->last_tick = ticks;
  stream->input.push_back(level);
  streams_.push_back(std::move(stream));
}

void DacResampler::Begin(Stream& stream, std::uint64_t period) {
  stream.period = period;
  last_period_ = period;
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_16_BITQ, SOXR_HI_PREC_CLOCK);
  quality.passband_end = 0.9;     // of the stream's Nyquist frequency: 0.45 of its rate
  quality.stopband_begin = 1.09;  // the image of 5 kHz played at 11,025 Hz lies at 1.093
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  // Small transforms: the filter is short, and they keep the conversion's delay near 8 ms.
  runtime.log2_min_dft_size = 8;
  runtime.log2_large_dft_size = 8;
  soxr_error_t error = nullptr;
  stream.soxr = soxr_create(static_cast<double>(ticks_per_second_) / static_cast<double>(period),
                            kRate, 1, &error, nullptr, &quality, &runtime);
  if (error) throw std::runtime_error(std::string("the resampler cannot start: ") + error);
  stream.input.insert(stream.input.begin(), kEdgeZeros, 0.0f);
  // Each sample stands for its period around it. A stream that follows the one before it closer
  // than their half periods together would overlap it (a sound right after another gives the
  // first of its samples a few ticks more, another rate a different period): it starts where
  // that one's last sample ends instead, so that a level held across the change stays level.
  stream.origin = static_cast<double>(stream.first_tick);
  if (has_previous_ && stream.first_tick - previous_last_tick_ <= previous_period_ + period) {
    stream.origin = previous_end_ + static_cast<double>(period) / 2;
  }
  if (has_timeline_) {
    const double at = Position(stream.origin) - kEdgeZeros * OutputsPerSample(period);
    if (at >= static_cast<double>(play_)) {
      stream.placed = true;
      stream.start = std::llround(at);
    }
  }
}

void DacResampler::End(Stream& stream) {
  if (stream.period == 0) Begin(stream, last_period_);
  stream.input.insert(stream.input.end(), kEdgeZeros, 0.0f);
  stream.open = false;
  has_previous_ = true;
  previous_last_tick_ = stream.last_tick;
  previous_period_ = stream.period;
  previous_end_ = stream.origin +
                  (static_cast<double>(stream.count) - 0.5) * static_cast<double>(stream.period);
}

std::chrono::nanoseconds DacResampler::QuietLimit(const Stream& stream) const {
  return kQuiet + WallTime(stream.period != 0 ? stream.period : max_period_) * 3 / 2;
}

double DacResampler::Position(double ticks) const {
  return timeline_position_ +
         (ticks - timeline_tick_) * outputs_per_tick_num_ / outputs_per_tick_den_;
}

std::int64_t DacResampler::Lead(const Stream& stream) const {
  // The device takes one period at a time, and the stream's end must be found and converted
  // before the device reaches it: a quiet limit, a period and a burst ahead.
  const auto lead = QuietLimit(stream) + kBurst;
  return static_cast<std::int64_t>(period_samples_) + lead.count() * kRate / 1'000'000'000LL;
}

void DacResampler::Place(Stream& stream) {
  stream.start = play_ + Lead(stream);
  stream.placed = true;
  FollowFrom(stream);
}

void DacResampler::Catch(Stream& stream, std::size_t first) {
  // A stream placed at its ticks after another must be as far ahead of the device, once its
  // first output is ready, as one placed after silence; a slower rate's filter takes longer to
  // start, and then the stream starts later, after a short silence.
  const std::int64_t earliest = play_ + Lead(stream) - static_cast<std::int64_t>(first);
  if (stream.start >= earliest) return;
  stream.start = earliest;
  FollowFrom(stream);
}

void DacResampler::FollowFrom(const Stream& stream) {
  has_timeline_ = true;
  timeline_tick_ = stream.origin;
  timeline_position_ =
      static_cast<double>(stream.start) + kEdgeZeros * OutputsPerSample(stream.period);
  // Streams that began after it, before it had output, follow it at their ticks.
  for (const auto& later : streams_) {
    if (later->placed || later->period == 0) continue;
    later->placed = true;
    later->start =
        std::llround(Position(later->origin) - kEdgeZeros * OutputsPerSample(later->period));
  }
}

void DacResampler::Mix(Stream& stream, const float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t at = stream.start + stream.produced + static_cast<std::int64_t>(i);
    if (at >= play_) mix_[static_cast<std::size_t>(at) % kMixSize] += samples[i];
  }
  stream.produced += static_cast<std::int64_t>(count);
  mix_end_ = std::max(mix_end_, stream.start + stream.produced);
}

void DacResampler::Pump(Stream& stream) {
  if (stream.period == 0) return;
  float chunk[kChunk];
  static const float kNoInput = 0;
  while (!stream.done) {
    std::size_t room = kChunk;
    if (stream.placed) {
      const std::int64_t free =
          play_ + static_cast<std::int64_t>(kMixSize) - (stream.start + stream.produced);
      if (free <= 0) break;
      room = std::min<std::size_t>(room, static_cast<std::size_t>(free));
    }
    const std::size_t waiting = stream.input.size() - stream.fed;
    std::size_t taken = 0, given = 0;
    if (waiting > 0) {
      soxr_process(stream.soxr, stream.input.data() + stream.fed, waiting, &taken, chunk, room,
                   &given);
      stream.fed += taken;
    } else if (!stream.open) {
      soxr_process(stream.soxr, nullptr, 0, nullptr, chunk, room, &given);  // the end: drain
      stream.done = given == 0;
    } else {
      soxr_process(stream.soxr, &kNoInput, 0, &taken, chunk, room, &given);
    }
    if (given > 0) {
      if (!stream.placed) {
        Place(stream);
      } else if (stream.produced == 0) {
        Catch(stream, given);
      }
      Mix(stream, chunk, given);
    }
    if (taken == 0 && given == 0) break;
  }
  if (stream.fed > kChunk && stream.fed * 2 > stream.input.size()) {
    stream.input.erase(stream.input.begin(),
                       stream.input.begin() + static_cast<std::ptrdiff_t>(stream.fed));
    stream.fed = 0;
  }
}

bool DacResampler::Render(std::int16_t* out, std::size_t count, Instant now, Instant last_write) {
  for (const auto& stream : streams_) Pump(*stream);
  if (Stream* const open = OpenStream(); open &&
                                         (open->period == 0 || open->fed == open->input.size()) &&
                                         now - last_write >= QuietLimit(*open)) {
    End(*open);
    Pump(*open);
  }
  const std::int64_t end = play_ + static_cast<std::int64_t>(count);
  if (Stream* const open = OpenStream();
      open && open->placed && open->start < end && open->start + open->produced < end) {
    if (open->produced > 0) {
      std::fill(out, out + count, std::int16_t{0});
      return false;
    }
    // A stream that follows another but converts slower (another rate's filter takes longer)
    // would keep the device waiting in the middle of the join: it starts once it is ready
    // instead, after the first one has played out, as after a pause.
    open->placed = false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    float& sum = mix_[static_cast<std::size_t>(play_ + static_cast<std::int64_t>(i)) % kMixSize];
    out[i] = static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
    sum = 0;
  }
  play_ = end;
  std::erase_if(streams_, [](const std::unique_ptr<Stream>& stream) { return stream->done; });
  if (Idle()) has_timeline_ = has_previous_ = false;
  return true;
}

bool DacResampler::Idle() const { return streams_.empty() && play_ >= mix_end_; }

}  // namespace platform
