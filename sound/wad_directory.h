// SPDX-License-Identifier: GPL-2.0-or-later
// A WAD read as the engines read it: the 12-byte header ("IWAD" or "PWAD", the count of
// directory entries, the directory's offset) and the directory of 16-byte entries (data offset,
// data size, 8-byte name), all little-endian. A name stands for the last lump of that name in
// the directory, as the engines look names up; names compare in any case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dmx_sound.h"
#include "files.h"

namespace kelvane {

struct WadLump {
  std::string Name;  // up to 8 characters, without the zero padding
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  bool operator==(const WadLump&) const = default;
};

struct WadDirectory {
  std::string Magic;  // "IWAD" or "PWAD"
  std::vector<WadLump> Lumps;
};

// The directory of the WAD in `file`, or nothing when the file is no WAD: another magic, or a
// directory that does not lie inside the file. An entry whose data does not lie inside the file
// is kept; nothing reads it (SoundLumps passes it by).
std::optional<WadDirectory> ReadWadDirectory(platform::File& file);

// A lump that holds a sound in the game's format.
struct SoundLump {
  WadLump Lump;
  DmxHeader Header;
};

// The WAD's sounds: the lumps that a name stands for whose data is a sound by IsDmxSound, in
// the directory's order.
std::vector<SoundLump> SoundLumps(platform::File& file, const WadDirectory& directory);

// The bytes of a PWAD of `lumps` in their order: the header, the lumps' data one after another,
// then the directory.
std::vector<std::uint8_t> BuildPwad(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& lumps);

}  // namespace kelvane
