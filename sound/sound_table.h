// SPDX-License-Identifier: GPL-2.0-or-later
// The sound table: the 61 sounds' display names in the order in which the sounds follow one
// another in the WAD, and the sample search over the WAD's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files.h"

namespace kelvane {

struct SoundEntry {
  std::string Name;           // at most 20 characters
  std::int32_t Position = 0;  // WAD offset of the sample count's highest byte
  std::int32_t Length = 0;    // 0 to 65,535
};

inline constexpr int kBaseSoundCount = 49;
inline constexpr int kTotalSoundCount = 61;
inline constexpr std::int32_t kCommercialGap = 363500;
// The sizes of the two soundfiles: the base region of the sounds 1 to 49 (.DAT) and the
// commercial region of the sounds 50 to 61 (.DAC).
inline constexpr std::int32_t kDatFileSize = 499712;
inline constexpr std::int32_t kDacFileSize = 142336;

// Where the sample search found a sound: the Position and Length of its SoundEntry.
struct SoundPlace {
  std::int32_t Position = 0;
  std::int32_t Length = 0;
  bool operator==(const SoundPlace&) const = default;
};

// The WAD's bytes as the search reads them: up to `count` bytes from `offset` into `buffer`,
// fewer only at the end of the file.
using WadReader =
    std::function<std::size_t(std::int64_t offset, std::uint8_t* buffer, std::size_t count)>;

// A WadReader over an open file.
WadReader ReaderOf(platform::File& file);

// What the search reports as it goes (the progress on the screen).
struct SearchProgress {
  std::function<void()> Found;          // a sound's header pattern was read
  std::function<void()> CommercialGap;  // the commercial WAD's 49th sound, before the gap
};

// The sample search from `sound_offset`: the places of `count` sounds, 49 for the shareware WAD
// or 61 for the commercial one (whose 363,500-byte gap after the 49th is skipped). The end of
// the WAD before the last sound is found is error 100.
std::vector<SoundPlace> FindSoundPlaces(const WadReader& read, std::int64_t sound_offset, int count,
                                        const SearchProgress& progress = {});

// The display name of sound `number` (1 to 61).
const char* SoundName(int number);

}  // namespace kelvane
