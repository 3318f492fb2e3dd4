// SPDX-License-Identifier: GPL-2.0-or-later
// Sound files (WAV, FLAC, Ogg Vorbis; platform/audio) as the new data of a sound or played in
// the file browser: mixed to mono, converted to the sound's rate with libsoxr, then to the
// sound's unsigned 8-bit samples, so that no byte of the file's header is ever played or
// written. Every other file is taken byte for byte, as it always was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files.h"
#include "sound_file.h"

namespace kelvane {

// Samples in -1 to 1 as unsigned 8-bit samples: 128 is silence, rounded, clipped to 0 and 255.
std::vector<std::uint8_t> ToUnsigned8(std::span<const float> samples);
// The other way: (byte - 128) / 128.
std::vector<float> FromUnsigned8(std::span<const std::uint8_t> samples);

// The sound of the sound file in `file` at `rate`, at most `max_samples` of it, or nothing when
// the file is no sound file.
std::optional<std::vector<std::uint8_t>> SoundFileSamples(platform::File& file,
                                                          std::uint32_t rate,
                                                          std::int64_t max_samples);

// How many samples the sound file of `format` gives at `rate`.
std::int64_t SamplesAtRate(const platform::SoundFileFormat& format, std::uint32_t rate);

// What the information panel says the file is: "WAV, 16-bit stereo, 44,100 Hz, 2.31 s".
std::string Describe(const platform::SoundFileFormat& format);

// How the file fits a sound with room for `space` samples at `rate`: "will be cut by 0.40 s",
// or "fits, 0.40 s to spare"; `cut` tells which.
std::string Fit(const platform::SoundFileFormat& format, std::uint32_t rate, std::int64_t space,
                bool& cut);

}  // namespace kelvane
