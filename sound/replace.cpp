// SPDX-License-Identifier: GPL-2.0-or-later
// Sample replacement: after a confirmation, the bytes of the browser's file go over the samples
// of the current sound, cut to the sound's Length or filled up to it with the silent level 128,
// so that the sound keeps its length and nothing else in the WAD moves. The sound's 8-byte
// header is left alone: the range written is the Length bytes from Position + 1, the sound's
// first sample, which lie inside the lump because Length never exceeds the header's sample
// count. The write holds the WAD's lock, and a range that reaches past the end of the WAD (a
// damaged or shortened WAD) is refused before anything is written.
#include <algorithm>
#include <new>
#include <vector>

#include "dos_error.h"
#include "kelvane.h"
#include "shown_text.h"
#include "sound_files.h"

namespace kelvane {

namespace {

constexpr std::int64_t kFillBlock = 1025;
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
  std::vector<std::uint8_t> buffer;
  std::vector<std::uint8_t> fill;
  try {
    buffer.resize(length);
    fill.resize(kFillBlock, kSilence);
  } catch (const std::bad_alloc&) {
    throw platform::RuntimeError(platform::kOutOfMemory);
  }
  const auto wad = os_.Files.Open(WadPath());
  const std::int64_t first = std::int64_t{sound.Position} + 1;
  // A sound file gives its sound at the game's rate; any other file its bytes.
  const auto decoded = SoundFileSamples(*file, kGameRate, sound.Length);
  if (decoded) std::copy(decoded->begin(), decoded->end(), buffer.begin());
  const std::size_t got = decoded ? decoded->size() : file->Read(buffer.data(), length);
  const std::int64_t missing =
      std::int64_t{sound.Length} - (decoded ? static_cast<std::int64_t>(got) : file->Size());
  bool fits = false;
  {
    const platform::ExclusiveLock lock(*wad);
    fits = first + sound.Length <= wad->Size();
    if (fits) {
      wad->Seek(first);
      wad->Write(buffer.data(), got);
      if (missing > 0) {
        for (std::int64_t block = 0; block < missing / kFillBlock; ++block) {
          wad->Write(fill.data(), kFillBlock);
        }
        if (const std::int64_t rest = missing % kFillBlock; rest != 0) {
          wad->Write(fill.data(), static_cast<std::size_t>(rest));
        }
      }
    }
  }
  if (!fits) TimedMessage(kPastWadEnd, kPastWadEnd.size());
}

}  // namespace kelvane
