// SPDX-License-Identifier: GPL-2.0-or-later
// What the sound editor played, as SDL's disk audio driver recorded it: the device's samples,
// signed 16-bit mono little-endian at 44,100 Hz, with silence (zeros) wherever the card was idle.
// The card's DAC took each unsigned 8-bit sample byte b as the level (b - 128) << 8; the output
// converted those samples band-limited to the device's rate, so a byte played at 11,025 Hz spans
// four device samples and its level, with the filter's ringing at the steps between levels, is
// compared with some tolerance. The output closes the device when it has been idle for a while
// and SDL's disk driver starts its file anew when it opens again: a capture holds what was played
// since the last pause of half a second or more.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace e2e {

inline constexpr double kDeviceRate = 44100;
inline constexpr double kDacRate = 11025;

using Capture = std::vector<std::int16_t>;

Capture ReadCapture(const std::filesystem::path& path);

// The capture without the device's silences, runs of at least `min_run` zero samples, so that
// sounds played one after the other join as the card's DAC played them.
Capture WithoutSilences(const Capture& capture, std::size_t min_run);

// Succeeds when `capture` holds one loud stretch that plays `bytes` at `samples_per_byte` device
// samples each: it lasts as long as the bytes (within 2%), and its levels at the bytes' centres
// follow (byte - 128) << 8 (correlation and gain). Every byte must be loud, at least 32 away
// from 128, so that the stretch's ends are the sound's ends.
testing::AssertionResult HoldsSamples(const Capture& capture,
                                      const std::vector<std::uint8_t>& bytes,
                                      double samples_per_byte);

// Signals compared by their shape, whatever their gain: the best Pearson correlation of
// `reference` with the stretch of `signal` of its length, with the two onsets (the first sample
// at a tenth of each one's peak) lined up and then moved by up to `search` samples either way.
double AlignedCorrelation(const std::vector<double>& signal, const std::vector<double>& reference,
                          std::size_t search);

}  // namespace e2e
