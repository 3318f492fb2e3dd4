// SPDX-License-Identifier: GPL-2.0-or-later
// The spectrum of a played tone, as the device received it: a Kaiser-windowed FFT of a stretch
// of signed 16-bit device samples at 44,100 Hz. The window (beta 20) keeps a tone's leakage
// more than 140 dB down outside a dozen bins of it, so that what is left beside the tone is what
// the output put there: images of the tone, aliases, noise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sb_test {

inline constexpr double kDeviceRate = 44100;

// Mean-square power per FFT bin of `n` samples (a power of two) from `from`, bins 0 to n/2 - 1;
// a sine of amplitude A puts A*A/2 into the bins of its main lobe together.
std::vector<double> PowerSpectrum(const std::vector<std::int16_t>& samples, std::size_t from,
                                  std::size_t n);

struct ToneFigures {
  double level_db;        // the tone's power against a full-scale 16-bit sine
  double worst_other_db;  // the strongest bin in the searched band, against the tone's own peak
  double worst_other_hz;  // where it is
};

// The tone near `tone_hz` and the strongest other line between `from_hz` and `to_hz`, measured
// over `n` samples from `from`.
ToneFigures MeasureTone(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t n,
                        double tone_hz, double from_hz, double to_hz);

}  // namespace sb_test
