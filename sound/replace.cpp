// Sample replacement: after a confirmation, the bytes of the browser's file go over the samples
// of the current sound, cut or zero-filled to the sound's Length, so that the sound keeps its
// length and nothing else in the WAD moves. The sound's 8-byte header is left alone: the range
// written is the Length bytes from Position + 1, the sound's first sample, which lie inside the
// lump because Length never exceeds the header's sample count.
#include <new>
#include <vector>

#include "dos_error.h"
#include "kelvane.h"
#include "shown_text.h"

namespace kelvane {

namespace {

constexpr std::int64_t kZeroBlock = 1025;

}  // namespace

void Kelvane::ReplaceSound() { ReplaceSoundWith(SelectedFilePath()); }

void Kelvane::ReplaceSoundWith(const std::string& path) {
  platform::TextScreen& screen = os_.Screen;
  const SoundEntry& sound = Sounds[CurrentSound];
  screen.GotoXY(5, 19);
  screen.TextColor(3);
  screen.TextBackground(0);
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
  std::vector<std::uint8_t> zeros;
  try {
    buffer.resize(length);
    zeros.resize(kZeroBlock);
  } catch (const std::bad_alloc&) {
    throw platform::RuntimeError(platform::kOutOfMemory);
  }
  const auto wad = os_.Files.Open(WadPath());
  wad->Seek(std::int64_t{sound.Position} + 1);
  const std::size_t got = file->Read(buffer.data(), length);
  wad->Write(buffer.data(), got);
  const std::int64_t missing = std::int64_t{sound.Length} - file->Size();
  if (missing > 0) {
    for (std::int64_t block = 0; block < missing / kZeroBlock; ++block) {
      wad->Write(zeros.data(), kZeroBlock);
    }
    if (const std::int64_t rest = missing % kZeroBlock; rest != 0) {
      wad->Write(zeros.data(), static_cast<std::size_t>(rest));
    }
  }
}

}  // namespace kelvane
