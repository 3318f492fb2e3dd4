// SPDX-License-Identifier: GPL-2.0-or-later
// The sound table with the sound list pane's cursor: the 61 sounds numbered 1 to 61 (the
// shareware WAD has the first 49, the commercial one all 61), how many the sample search found,
// the sound the commands act on, and the two regions of the WAD that the sounds lie in. A WAD
// named on the command line has as many sounds as it has sound lumps (Resize).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pane_cursor.h"
#include "sound_table.h"

namespace kelvane {

// A range of WAD offsets, from Start up to but not including End.
struct WadRegion {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

class SoundList {
 public:
  // Sound `number`, from 1; a number outside the table throws std::out_of_range.
  SoundEntry& operator[](int number) { return entries_.at(Index(number)); }
  const SoundEntry& operator[](int number) const { return entries_.at(Index(number)); }

  // The base region, from `sound_offset` (where the sample search starts) to the end of sound
  // 49: the bytes of a .DAT soundfile.
  WadRegion BaseRegion(std::int64_t sound_offset) const {
    return {sound_offset, EndOf(kBaseSoundCount)};
  }
  // The commercial region, from the end of sound 49 plus the gap to the end of sound 61: the
  // bytes of a .DAC soundfile. Meaningful only for the commercial WAD.
  WadRegion ExtraRegion() const {
    return {EndOf(kBaseSoundCount) + kCommercialGap, EndOf(kTotalSoundCount)};
  }

  // The sound under the sound list's highlight.
  int Selected() const { return Cursor.Selected(); }
  // CurrentSound follows the highlight.
  void SelectHighlighted() { CurrentSound = Cursor.Selected(); }

  // A table of `count` sounds, at least the 61 of the game's table, all empty.
  void Resize(int count) {
    entries_.assign(static_cast<std::size_t>(std::max(count, kTotalSoundCount)), SoundEntry{});
  }

  int SoundCount = 0;    // sounds found: 0 before the search, then 49 or 61
  int CurrentSound = 1;  // the sound that replacing and the information panel use
  PaneCursor Cursor;              // the sound list's ListTop (Top) and ListRow (Row)

 private:
  static std::size_t Index(int number) { return static_cast<std::size_t>(number - 1); }
  // The offset just past the last sample of sound `number`.
  std::int64_t EndOf(int number) const {
    const SoundEntry& sound = (*this)[number];
    return std::int64_t{sound.Position} + sound.Length;
  }

  std::vector<SoundEntry> entries_ = std::vector<SoundEntry>(kTotalSoundCount);
};

}  // namespace kelvane
