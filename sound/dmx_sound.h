// SPDX-License-Identifier: GPL-2.0-or-later
// The game's sound lump format: a 2-byte format number (3), a 2-byte sample rate, a 4-byte
// sample count, all little-endian, then the count's unsigned 8-bit samples. The first and the
// last 16 samples are padding that the engines do not play. A lump counts as a sound only when
// its header makes sense for one: format 3, a rate from 4,000 to 48,000 Hz, and a count that
// fits the lump and exceeds the padding, so that a map lump or a picture that happens to begin
// with a 3 is not taken for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelvane {

inline constexpr std::size_t kDmxHeaderSize = 8;
inline constexpr std::size_t kDmxPadding = 16;  // at each end
inline constexpr std::uint16_t kDmxFormat = 3;
inline constexpr std::uint32_t kMinDmxRate = 4000;
inline constexpr std::uint32_t kMaxDmxRate = 48000;

struct DmxHeader {
  std::uint16_t Rate = 0;
  std::uint32_t Count = 0;  // samples, the padding included
  bool operator==(const DmxHeader&) const = default;
};

// The header of a lump of `lump_size` bytes that begins with `header`, when it is a sound.
std::optional<DmxHeader> IsDmxSound(std::span<const std::uint8_t, kDmxHeaderSize> header,
                                    std::int64_t lump_size);

// The samples that a lump of `lump_size` bytes has room for between its two paddings.
std::int64_t PlayableSpace(std::int64_t lump_size);

// The samples that the engines play of a sound lump: its count without the two paddings.
std::span<const std::uint8_t> PlayedSamples(std::span<const std::uint8_t> lump,
                                            const DmxHeader& header);

// A sound lump of `lump_size` bytes at `rate` holding `samples`: as many of them as fit
// (PlayableSpace), at least one (a silent one for none), with the first and the last sample
// repeated as the paddings, the header's count set to them, and silence (128) over the rest of
// the lump, so that nothing of a sound before it is left.
std::vector<std::uint8_t> SoundLumpBytes(std::int64_t lump_size, std::uint16_t rate,
                                         std::span<const std::uint8_t> samples);

}  // namespace kelvane
