// SPDX-License-Identifier: GPL-2.0-or-later
#include "dmx_sound.h"

#include <algorithm>

namespace kelvane {

namespace {

// The midpoint of unsigned 8-bit samples, which is the zero level.
constexpr std::uint8_t kSilence = 128;

}  // namespace

std::optional<DmxHeader> IsDmxSound(std::span<const std::uint8_t, kDmxHeaderSize> header,
                                    std::int64_t lump_size) {
  const std::uint16_t format = static_cast<std::uint16_t>(header[0] | header[1] << 8);
  const DmxHeader found{static_cast<std::uint16_t>(header[2] | header[3] << 8),
                        static_cast<std::uint32_t>(header[4]) | std::uint32_t{header[5]} << 8 |
                            std::uint32_t{header[6]} << 16 | std::uint32_t{header[7]} << 24};
  if (format != kDmxFormat || found.Rate < kMinDmxRate || found.Rate > kMaxDmxRate) {
    return std::nullopt;
  }
  // A count of 32 is all padding and is refused, so an accepted header leaves at least one sample
  // to play. The comparison is made in 64 bits: a huge count stays positive, and a lump shorter
  // than its header gives a negative room that no count fits.
  if (found.Count <= 2 * kDmxPadding ||
      std::int64_t{found.Count} > lump_size - static_cast<std::int64_t>(kDmxHeaderSize)) {
    return std::nullopt;
  }
  return found;
}

// A 1,000-byte lump has room for 960 samples; one of 40 bytes or fewer has room for none.
std::int64_t PlayableSpace(std::int64_t lump_size) {
  return std::max<std::int64_t>(
      0, lump_size - static_cast<std::int64_t>(kDmxHeaderSize + 2 * kDmxPadding));
}

// Needs a header that IsDmxSound accepted for this same lump; with a smaller count the subtraction
// would wrap round.
std::span<const std::uint8_t> PlayedSamples(std::span<const std::uint8_t> lump,
                                            const DmxHeader& header) {
  return lump.subspan(kDmxHeaderSize + kDmxPadding, header.Count - 2 * kDmxPadding);
}

std::vector<std::uint8_t> SoundLumpBytes(std::int64_t lump_size, std::uint16_t rate,
                                         std::span<const std::uint8_t> samples) {
  static constexpr std::uint8_t kOneSilence[] = {kSilence};
  // Gives the first padding a sample to repeat when there are none.
  if (samples.empty()) samples = kOneSilence;
  // The index kept - 1 below needs at least one kept sample, so lump_size must be 41 or more.
  const auto kept = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(samples.size()), PlayableSpace(lump_size)));
  // For 500 samples in a 1,000-byte lump the count is 532, and bytes 540 to 999 stay silent.
  const auto count = static_cast<std::uint32_t>(kept + 2 * kDmxPadding);
  std::vector<std::uint8_t> lump(static_cast<std::size_t>(lump_size), kSilence);
  const std::uint8_t header[kDmxHeaderSize] = {
      static_cast<std::uint8_t>(kDmxFormat), 0,
      static_cast<std::uint8_t>(rate), static_cast<std::uint8_t>(rate >> 8),
      static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
      static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
  std::copy(std::begin(header), std::end(header), lump.begin());
  const auto first = lump.begin() + kDmxHeaderSize;
  std::fill(first, first + kDmxPadding, samples.front());
  std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(kept),
            first + kDmxPadding);
  // Repeats the last sample kept, not the last one given, so a shortened sound ends level with its
  // cut.
  std::fill(first + kDmxPadding + static_cast<std::ptrdiff_t>(kept),
            first + 2 * kDmxPadding + static_cast<std::ptrdiff_t>(kept), samples[kept - 1]);
  return lump;
}

}  // namespace kelvane
