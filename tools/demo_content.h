// SPDX-License-Identifier: GPL-2.0-or-later
// Gathers the demo game's sounds, palette and pictures from other IWADs (Freedoom's), in the
// form that BuildKelvaneWad lays out. Each of the 61 sounds of the sound table comes from the
// first source that holds a usable lump of the Doom sound assigned to it, converted to
// unsigned 8-bit at 11,025 Hz; a sound that no source has is taken from SynthesizedContent().
// The palette, colour map and pictures come together from the first source that has PLAYPAL,
// COLORMAP and a HELP1 in picture layout (a palette must match its pictures), or else all from
// SynthesizedContent(). Every sound lump is named after the Doom sound assigned to its place.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane_wad.h"
#include "wad_reader.h"

namespace wadtools {

inline constexpr std::uint32_t kDemoSampleRate = 11025;

// The pictures taken when the source has them, HELP1 first.
const std::vector<std::string_view>& DemoPictureNames();

struct ContentSource {
  std::string label;  // shown in reports, e.g. the file's name
  WadReader wad;
};

struct GatheredContent {
  WadContent content;
  std::vector<std::string> sound_origins;  // per sound: a source's label or "synthesized"
  std::string picture_origin;              // a source's label or "synthesized"
};

GatheredContent GatherDemoContent(const std::vector<ContentSource>& sources);

// True when `lump` is a well-formed picture: a sane size, every column offset inside the lump
// and every column's posts closed by 0xFF inside it.
bool IsPictureLump(const Bytes& lump);

}  // namespace wadtools
