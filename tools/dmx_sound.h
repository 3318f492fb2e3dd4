// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the game's digitized sound lumps into plain unsigned 8-bit samples at a chosen rate.
// A lump is the DMX format 3: u16 format (3), u16 sample rate, u32 sample count, then the
// samples, of which the sound library plays all but 16 pad bytes at each end. Some lumps in
// circulation are RIFF WAVE files whose first bytes a DMX header has overwritten; their PCM
// data is taken from the WAVE chunks instead.
#pragma once

#include <cstdint>
#include <optional>

#include "wad_builder.h"

namespace wadtools {

struct DecodedSound {
  std::uint32_t rate;
  Bytes samples;  // unsigned 8-bit, mono
};

// The samples that the game would play, or nothing when the lump is not a usable sound (too
// short, another format, a count that runs past the lump, a rate of 0, nothing left between
// the pads, a WAVE that is not 8-bit mono PCM).
std::optional<DecodedSound> DecodeDmxSound(const Bytes& lump);

// Converts between sample rates by averaging: each output sample is the mean of the input
// signal (held constant over each input sample) across the output sample's time span, rounded
// half up. This is a box low-pass, so downsampling does not alias the way dropping samples
// would. Gives floor(size x to_rate / from_rate) samples. Requires both rates above 0.
Bytes Resample(const Bytes& samples, std::uint32_t from_rate, std::uint32_t to_rate);

}  // namespace wadtools
