#include <algorithm>
#include <cctype>
#include <string>

#include "kelvane.h"

namespace kelvane {

namespace {

constexpr int kInfoColumn = 37;
constexpr int kInfoWidth = 44;  // columns 37 to 80

// Whether `path` ends in the three letters `extension` (in capitals), in any case: names keep
// their case on this file system.
bool HasExtension(const std::string& path, const char* extension) {
  if (path.size() < 3) return false;
  return std::equal(path.end() - 3, path.end(), extension, extension + 3, [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

void Kelvane::ShowFileInfo() {
  platform::TextScreen& screen = os_.Screen;
  screen.TextBackground(0);
  for (const int row : {21, 22}) {
    screen.GotoXY(kInfoColumn, row);
    screen.Write(std::string(kInfoWidth, ' '));
  }

  screen.GotoXY(32, 18);
  screen.Write(std::string(9, ' '));
  screen.GotoXY(32, 18);
  screen.TextColor(13);
  screen.Write("Speed:");
  screen.TextColor(6);
  screen.Write(std::to_string(Speed) + " ");

  screen.GotoXY(kInfoColumn, 21);
  if (SelectedIsDirectory()) {
    screen.TextColor(9);
    screen.Write("You cannot replace a sound with a DIRECTORY.");
    return;
  }
  const std::string path = SelectedFilePath();
  // A failed query counts as no attribute set; whether the file opens then decides.
  const std::uint8_t attributes = os_.Dirs.Attributes(path).value_or(0);
  static constexpr std::pair<std::uint8_t, const char*> kAttributeVerdicts[] = {
      {platform::kReadOnly, "Read only file"},  {platform::kHidden, "Hidden file"},
      {platform::kSystem, "System file"},       {platform::kVolumeLabel, "Volume ID"},
      {platform::kDirectory, "Directory name"},
  };
  for (const auto& [bit, verdict] : kAttributeVerdicts) {
    if (attributes & bit) {
      screen.Write(verdict);  // still in the colour of the speed value
      return;
    }
  }

  std::int64_t size = 0;
  {
    const auto file = os_.Files.TryOpen(path);
    if (!file) {
      screen.TextColor(9);
      screen.Write("Cannot read this.");
      return;
    }
    size = file->Size();
  }

  const std::string name = TrimRight(path);
  if (HasExtension(name, "DAT") && size == kDatFileSize) {
    screen.TextColor(3);
    screen.Write("  DOOM SOUND IMPORT FILE");
    return;
  }
  if (HasExtension(name, "DAC") && size == kDacFileSize) {
    screen.TextColor(3);
    screen.Write("  DOOM COMMERCIAL SOUND IMPORT FILE");
    return;
  }
  const std::int32_t length = Sounds[CurrentSound].Length;
  if (size > length) {
    screen.TextColor(12);
    screen.Write("You can replace this file, but");
    screen.GotoXY(kInfoColumn, 22);
    screen.Write("it will be cut off by " + std::to_string(size - length) + " bytes.");
  } else {
    screen.TextColor(2);
    screen.Write("You can replace this file.");
  }
}

}  // namespace kelvane
