// SPDX-License-Identifier: GPL-2.0-or-later
// One-shot sample-rate conversion with libsoxr, with the quality of the card's output: a
// linear-phase windowed-sinc filter, flat to 0.45 of the lower rate. The result lasts as long
// as the input: round(size x to / from) samples.
#pragma once

#include <span>
#include <vector>

namespace platform {

// `samples` at `from` samples a second, converted to `to`. Both rates must be above 0; equal
// rates give the samples unchanged.
std::vector<float> ConvertRate(std::span<const float> samples, double from, double to);

}  // namespace platform
