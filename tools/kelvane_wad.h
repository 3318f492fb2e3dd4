// SPDX-License-Identifier: GPL-2.0-or-later
// Builds WADs laid out as the sound editor expects the game's files: DOOM1.WAD of either
// shareware size or DOOM.WAD, with the sound lumps from the version's sound offset on, in the
// order of the sound table, 11,025 Hz headers, a base sound region whose .DAT soundfile is
// exactly 499,712 bytes and, for DOOM.WAD, the 363,500-byte gap and a commercial region whose
// .DAC soundfile is exactly 142,336 bytes. PLAYPAL and COLORMAP are entries 0 and 1 and the
// pictures stand between HELP1 and F_END, so the graphic editor works on the same WAD.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wad_builder.h"

namespace wadtools {

enum class WadKind { kShareware099, kShareware110, kCommercial };

inline constexpr std::uint32_t kShareware099Size = 4207819;
inline constexpr std::uint32_t kShareware110Size = 4274218;
inline constexpr std::uint32_t kCommercialSoundOffset = 2891100;
inline constexpr std::uint32_t kCommercialGap = 363500;

std::uint32_t SoundOffsetOf(WadKind kind);
int SoundCountOf(WadKind kind);  // 49 or 61

struct Sound {
  std::string lump;  // e.g. "DSPISTOL"
  Bytes samples;     // unsigned 8-bit at 11,025 Hz; a 0 byte is raised to 1 when built
};

struct Picture {
  std::string name;
  Bytes lump;  // in the game's picture layout
};

struct WadContent {
  std::vector<Sound> sounds;      // 61 entries, in the order of the sound table
  Bytes playpal;                  // at least 768 bytes
  Bytes colormap;                 // at least 256 bytes
  std::vector<Picture> pictures;  // the first is HELP1
};

// Where each sound landed; index 0 is sound 1.
struct SoundLayout {
  std::vector<std::uint32_t> lump_offsets;
  std::vector<std::uint32_t> sample_counts;
  // The sound editor's view: Position = lump offset + 7, Length = 256 x c1 + c2.
  std::int32_t Position(int number) const { return lump_offsets.at(number - 1) + 7; }
  std::int32_t Length(int number) const { return sample_counts.at(number - 1) & 0xFF00; }
};

struct BuiltWad {
  Bytes bytes;
  SoundLayout layout;
};

// Fits the sounds' lengths to the regions (cutting or padding with silence, 128) and lays out
// the WAD. Throws std::invalid_argument when the content is unusable.
BuiltWad BuildKelvaneWad(WadKind kind, WadContent content);

// Deterministic content made without any outside data: tones and noise bursts as sounds,
// a palette, its colour map and a few pictures.
WadContent SynthesizedContent();

// A picture lump in the game's layout from palette indices (-1 = transparent), row-major.
Bytes EncodePicture(int width, int height, const std::vector<int>& pixels, int left_offset,
                    int top_offset);

}  // namespace wadtools
