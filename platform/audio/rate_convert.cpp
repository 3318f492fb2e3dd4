// SPDX-License-Identifier: GPL-2.0-or-later
#include "rate_convert.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>

namespace platform {

// Converts the whole buffer with one soxr call, then forces the result to the length computed
// beforehand, whatever count the library reports.
std::vector<float> ConvertRate(std::span<const float> samples, double from, double to) {
  if (from == to || samples.empty()) return {samples.begin(), samples.end()};
  const auto wanted = static_cast<std::size_t>(
      std::llround(static_cast<double>(samples.size()) * to / from));
  // The 16 spare samples leave soxr room to exceed the rounded length.
  std::vector<float> out(wanted + 16);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_16_BITQ, SOXR_HI_PREC_CLOCK);
  std::size_t done = 0;
  const soxr_error_t error = soxr_oneshot(from, to, 1, samples.data(), samples.size(), nullptr,
                                          out.data(), out.size(), &done, &io, &quality, nullptr);
  if (error != nullptr) throw std::runtime_error(std::string("soxr: ") + error);
  out.resize(done);
  // Trims a surplus or pads with silence: for 2000 wanted, 1998 done gains two zeros.
  out.resize(wanted, 0.0f);
  return out;
}

}  // namespace platform
