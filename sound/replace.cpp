// SPDX-License-Identifier: GPL-2.0-or-later
// Sample replacement: after a confirmation, the bytes of the browser's file go over the samples
// of the current sound, cut to the sound's Length or filled up to it with the silent level 128,
// so that the sound keeps its length and nothing else in the WAD moves. The sound's 8-byte
// header is left alone: the range written is the Length bytes from Position + 1, the sound's
// first sample, which lie inside the lump because Length never exceeds the header's sample
// count. The range is written as one change of the WAD (LockedWad), whole or not at all, under
// the WAD's lock, and a range that reaches past the end of the WAD (a damaged or shortened WAD)
// is refused before anything is written.
#include <algorithm>
#include <new>
#include <vector>

#include "dos_error.h"
#include "kelvane.h"
#include "locked_wad.h"
#include "shown_text.h"
#include "sound_files.h"

namespace kelvane {

namespace {

constexpr std::uint8_t kSilence = 128;  // the middle of the unsigned 8-bit range
constexpr std::uint32_t kGameRate = 11025;

}  // namespace

void Kelvane::ReplaceSound() { ReplaceSoundWith(SelectedFilePath()); }

void Kelvane::ReplaceSoundWith(const std::string& path) {
  if (NamedWadMode()) {
    ReplaceLumpWith(path);
    return;
  }
  platform::TextScreen& screen = os_.Screen;
  const SoundEntry& sound = Sounds[Sounds.CurrentSound];
  screen.GotoXY(5, 19);
  screen.TextColor(platform::kCyan);
  screen.TextBackground(platform::kBlack);
  screen.Write(PathQuestion(5, "Replace " + sound.Name + " with ", path, "? [Y/N]:"));
  const std::uint8_t key = os_.Keys.ReadKey();
  screen.GotoXY(5, 19);
  screen.Write(std::string(80, ' '));
  if (key != 'y' && key != 'Y') return;

  // A file that cannot be opened for reading and writing (gone, or read-only) changes nothing,
  // and the user is not told.
  const auto file = os_.Files.TryOpen(path);
  if (!file) return;
  const auto length = static_cast<std::size_t>(sound.Length);
  std::vector<std::uint8_t> samples;
  try {
    samples.resize(length);
  } catch (const std::bad_alloc&) {
    throw platform::RuntimeError(platform::kOutOfMemory);
  }
  auto wad = os_.Files.Open(WadPath());
  const std::int64_t first = std::int64_t{sound.Position} + 1;
  // The fill follows the bytes that were read, whatever size the file claims since: another
  // program may be writing it. A sound file gives its sound at the game's rate instead of them.
  std::size_t got = file->Read(samples.data(), length);
  if (const auto decoded = SoundFileSamples(*file, kGameRate, sound.Length)) {
    std::copy(decoded->begin(), decoded->end(), samples.begin());
    got = decoded->size();
  }
  std::fill(samples.begin() + static_cast<std::ptrdiff_t>(got), samples.end(), kSilence);
  bool fits = false;
  {
    LockedWad locked(os_.Files, std::move(wad), WadPath());
    fits = first + sound.Length <= locked.File().Size();
    if (fits) locked.Write(first, samples);
  }
  if (!fits) TimedMessage(kPastWadEnd, kPastWadEnd.size());
}

}  // namespace kelvane
