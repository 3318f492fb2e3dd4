// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio_capture.h"

#include <algorithm>
#include <cmath>

#include "whole_file.h"

namespace e2e {

using testing_support::ReadBytes;

namespace {

// A played byte is at least 32 x 256 away from silence; the filter only rounds its edges.
constexpr int kLoud = 4096;
// How far, in device samples, the bytes' centres may sit from where the stretch's start puts
// them: the filter's ringing may move where the stretch seems to start by a sample or two.
constexpr int kMaxShift = 8;

bool Loud(std::int16_t sample) { return sample > kLoud || sample < -kLoud; }

// The zeros stand for no match, which HoldsSamples rejects; a gain of 1 means the capture is as
// loud as the bytes ask.
struct Fit {
  double correlation = 0;
  double gain = 0;
};

// How well the capture's levels at the bytes' centres, from `start` on, follow the bytes' levels.
Fit FitAt(const Capture& capture, const std::vector<std::uint8_t>& bytes, double samples_per_byte,
          std::ptrdiff_t start) {
  double ce = 0, cc = 0, ee = 0;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const double expected = (bytes[k] - 128) * 256.0;
    // The half aims at the middle of the byte, away from the ringing at its edges: with 4 samples
    // per byte, byte 0 is read at `start` + 2 and byte 3 at `start` + 14.
    const auto at = start + static_cast<std::ptrdiff_t>((k + 0.5) * samples_per_byte);
    // A position outside the capture counts as silence, since the shifts tried by HoldsSamples can
    // reach past either end.
    const double got = at >= 0 && static_cast<std::size_t>(at) < capture.size() ? capture[at] : 0;
    ce += got * expected;
    cc += got * got;
    ee += expected * expected;
  }
  // Avoids a division by zero when the levels read, or those expected, are all silence.
  if (cc == 0 || ee == 0) return {};
  // No mean is subtracted, so a run of one constant byte can still correlate. Correlation ignores
  // loudness: a capture at half level gives 1 with a gain of 0.5, which is why both are returned.
  return {ce / std::sqrt(cc * ee), ce / ee};
}

}  // namespace

Capture ReadCapture(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> raw = ReadBytes(path);
  // An odd byte at the end is dropped.
  Capture samples(raw.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  }
  return samples;
}

Capture WithoutSilences(const Capture& capture, std::size_t min_run) {
  Capture kept;
  std::size_t i = 0;
  while (i < capture.size()) {
    std::size_t end = i;
    while (end < capture.size() && capture[end] == 0) ++end;
    // Zeros in a shorter run belong to the sound and are kept. With `min_run` 3, the samples 5 0 0
    // 7 0 0 0 9 become 5 0 0 7 9.
    if (end - i < min_run) kept.insert(kept.end(), capture.begin() + i, capture.begin() + end);
    // The capture may end in zeros, and then there is no sample at `end` to keep.
    if (end == capture.size()) break;
    kept.push_back(capture[end]);
    i = end + 1;
  }
  return kept;
}

testing::AssertionResult HoldsSamples(const Capture& capture,
                                      const std::vector<std::uint8_t>& bytes,
                                      double samples_per_byte) {
  const auto first = std::find_if(capture.begin(), capture.end(), Loud);
  if (first == capture.end()) {
    return testing::AssertionFailure()
           << "the capture of " << capture.size() << " samples holds no sound";
  }
  // base() of the reverse iterator points one past the last loud sample, so `last - first` counts
  // both ends.
  const auto last = std::find_if(capture.rbegin(), capture.rend(), Loud).base();
  const double expected = static_cast<double>(bytes.size()) * samples_per_byte;
  const auto length = static_cast<double>(last - first);
  // For 1000 bytes at 4 samples each, lengths from 3920 to 4080 pass.
  if (std::abs(length - expected) > 0.02 * expected) {
    return testing::AssertionFailure()
           << "the sound lasts " << length / kDeviceRate << " s, " << bytes.size() << " bytes at "
           << kDeviceRate / samples_per_byte << " Hz last " << expected / kDeviceRate << " s";
  }
  const std::ptrdiff_t start = first - capture.begin();
  // Starting from a correlation of 0 means that only a positive one is taken: a capture with its
  // sign inverted leaves the gain at 0 and fails below.
  Fit best;
  for (std::ptrdiff_t shift = -kMaxShift; shift <= kMaxShift; ++shift) {
    const Fit fit = FitAt(capture, bytes, samples_per_byte, start + shift);
    if (fit.correlation > best.correlation) best = fit;
  }
  if (best.correlation < 0.98 || best.gain < 0.9 || best.gain > 1.1) {
    return testing::AssertionFailure() << "the sound does not follow the bytes: correlation "
                                       << best.correlation << ", gain " << best.gain;
  }
  return testing::AssertionSuccess();
}

namespace {

// Gives the signal's size when it is empty or silent; without the test of the peak, a silent
// signal would seem to start at sample 0.
std::size_t OnsetOf(const std::vector<double>& signal) {
  double peak = 0;
  for (const double x : signal) peak = std::max(peak, std::abs(x));
  for (std::size_t i = 0; i < signal.size(); ++i) {
    if (peak > 0 && std::abs(signal[i]) >= peak / 10) return i;
  }
  return signal.size();
}

}  // namespace

double AlignedCorrelation(const std::vector<double>& signal, const std::vector<double>& reference,
                          std::size_t search) {
  // The onsets give only a first guess, which the shifts refine: with onsets at 500 and 20 and a
  // `search` of 5, offsets 475 to 485 are tried.
  const auto signal_onset = static_cast<std::ptrdiff_t>(OnsetOf(signal));
  const auto reference_onset = static_cast<std::ptrdiff_t>(OnsetOf(reference));
  double best = -1;
  for (std::ptrdiff_t shift = -static_cast<std::ptrdiff_t>(search);
       shift <= static_cast<std::ptrdiff_t>(search); ++shift) {
    // signal[i + offset] lines up with reference[i].
    const std::ptrdiff_t offset = signal_onset - reference_onset + shift;
    double sr = 0, ss = 0, rr = 0, s_sum = 0, r_sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) + offset;
      // Where the signal does not reach, zeros stand in, so the sums always cover the whole
      // reference.
      const double s = at >= 0 && at < static_cast<std::ptrdiff_t>(signal.size()) ? signal[static_cast<std::size_t>(at)] : 0;
      sr += s * reference[i];
      ss += s * s;
      rr += reference[i] * reference[i];
      s_sum += s;
      r_sum += reference[i];
      ++n;
    }
    const double count = static_cast<double>(n);
    // Both this and `var` leave out the division by the count, which cancels in the quotient
    // below.
    const double cov = sr - s_sum * r_sum / count;
    const double var = (ss - s_sum * s_sum / count) * (rr - r_sum * r_sum / count);
    // A flat stretch or reference has no variance and is passed over, as is an empty reference,
    // whose 0 / 0 fails the comparison. If no shift qualifies, the result stays -1.
    if (var > 0) best = std::max(best, cov / std::sqrt(var));
  }
  return best;
}

}  // namespace e2e
