// SPDX-License-Identifier: GPL-2.0-or-later
#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace sb_test {

namespace {

// Measures a tone by windowing a power-of-two stretch of samples, transforming it in place and
// scaling the squared bins to mean-square power. MeasureTone takes that spectrum from
// PowerSpectrum, sums the bins around the tone for its level, then searches a band for the
// strongest bin outside them.
constexpr double kKaiserBeta = 20;
// At beta 20 the lobe reaches sqrt(20² + pi²) / pi, about 6.4 bins, to each side.
constexpr int kToneBins = 12;  // half-width of the window's main lobe, with room to spare

// Works in place on a power-of-two size, which PowerSpectrum checks, and leaves the result
// unscaled. The first loop sorts the input into bit-reversed order by counting j from the top bit
// down: for 8 values it runs 4, 2, 6, 1, 5, 3, 7.
void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Swapping only when i < j moves each pair once; a second swap would undo the first.
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t j = 0; j < len / 2; ++j) {
        const auto u = a[i + j];
        const auto v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 100 && term > 1e-17 * sum; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

double Db(double ratio) { return 10 * std::log10(std::max(ratio, 1e-30)); }

}  // namespace

std::vector<double> PowerSpectrum(const std::vector<std::int16_t>& samples, std::size_t from,
                                  std::size_t n) {
  if (n == 0 || (n & (n - 1)) != 0 || from + n > samples.size()) {
    throw std::invalid_argument("spectrum outside the samples or not a power of two long");
  }
  std::vector<std::complex<double>> a(n);
  double window_power = 0;
  const double i0_beta = BesselI0(kKaiserBeta);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1;
    const double w = BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - x * x))) / i0_beta;
    window_power += w * w;
    a[i] = samples[from + i] * w;
  }
  Fft(a);
  std::vector<double> power(n / 2);
  for (std::size_t i = 0; i < n / 2; ++i) {
    // The squared bins add up to n times the windowed signal's energy, hence the division by both;
    // the factor 2 brings in the mirrored upper half, which is not returned.
    power[i] = 2 * std::norm(a[i]) / (window_power * static_cast<double>(n));
  }
  return power;
}

ToneFigures MeasureTone(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t n,
                        double tone_hz, double from_hz, double to_hz) {
  const std::vector<double> power = PowerSpectrum(samples, from, n);
  const double bin_hz = kDeviceRate / static_cast<double>(n);
  const auto bin = [&](double hz) {
    return std::clamp<std::ptrdiff_t>(std::lround(hz / bin_hz), 0,
                                      static_cast<std::ptrdiff_t>(power.size()) - 1);
  };
  const std::ptrdiff_t tone = bin(tone_hz);
  double tone_power = 0, tone_peak = 0;
  for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, tone - kToneBins);
       i <= std::min<std::ptrdiff_t>(tone + kToneBins, power.size() - 1); ++i) {
    tone_power += power[i];
    tone_peak = std::max(tone_peak, power[i]);
  }
  // Db bottoms out at -300, so even an empty bin beats the starting -400; that value stays only if
  // no bin in the band qualifies.
  ToneFigures figures{Db(tone_power / (32767.0 * 32767.0 / 2)), -400, 0};
  for (std::ptrdiff_t i = bin(from_hz); i <= bin(to_hz); ++i) {
    if (std::abs(i - tone) <= kToneBins) continue;
    // Bin against bin, not against the tone's sum, as the window spreads both lines alike.
    const double other = Db(power[i] / tone_peak);
    if (other > figures.worst_other_db) {
      figures.worst_other_db = other;
      figures.worst_other_hz = static_cast<double>(i) * bin_hz;
    }
  }
  return figures;
}

}  // namespace sb_test
