#include <string>

#include "kelvane.h"
#include "shown_text.h"

namespace kelvane {

namespace {

constexpr std::size_t kNameColumns = 12;
constexpr std::size_t kSizeColumns = 9;
constexpr const char* kDirectoryText = "<DIR>";

std::string PadTo(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

void Kelvane::ReadFileList(bool startup) {
  FileList.fill(FileEntry{});
  FileCount = 0;
  for (const platform::DirEntry& found : os_.Dirs.Search()) {
    ++FileCount;
    // Past the last place every further entry lands on it, so it holds the last one found.
    if (FileCount > kMaxFiles) FileCount = kMaxFiles;
    FileEntry& entry = FileList[static_cast<std::size_t>(FileCount)];
    entry.Name = ShownName(found.Name, kNameColumns);
    entry.FileName = found.Name;
    // The start-up listing leaves out a volume label: the next entry takes its place.
    if (startup && found.Attr == platform::kVolumeLabel) {
      --FileCount;
      continue;
    }
    entry.SizeText =
        PadTo(found.Attr == platform::kDirectory ? kDirectoryText : std::to_string(found.Size),
              kSizeColumns);
  }
}

std::string Kelvane::SelectedFilePath() {
  std::string path = os_.Dirs.CurrentDir();
  if (!path.ends_with('/')) path += '/';
  return path + FileList[static_cast<std::size_t>(FileTop + FileRow - 1)].FileName;
}

bool Kelvane::SelectedIsDirectory() const {
  return FileList[static_cast<std::size_t>(FileTop + FileRow - 1)].SizeText.starts_with(
      kDirectoryText);
}

}  // namespace kelvane
