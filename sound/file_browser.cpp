// SPDX-License-Identifier: GPL-2.0-or-later
#include "file_browser.h"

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

// The entry that leads to the parent shows "<DIR>" whatever its attributes, without the blanks
// after it.
void MarkParent(FileEntry& entry) {
  if (entry.Name.starts_with("..")) entry.SizeText = kDirectoryText;
}

}  // namespace

void FileBrowser::List(const std::vector<platform::DirEntry>& found, bool startup) {
  FileList.Clear();
  FileCount = 0;
  for (const platform::DirEntry& next : found) {
    ++FileCount;
    if (FileCount > kMaxFiles) FileCount = kMaxFiles;
    FileEntry& entry = FileList[FileCount];
    entry.Name = ShownName(next.Name, kNameColumns);
    entry.FileName = next.Name;
    // A volume label left out keeps its name in the place that the next entry takes.
    if (startup && next.Attr == platform::kVolumeLabel) {
      MarkParent(entry);
      --FileCount;
      continue;
    }
    entry.SizeText =
        PadTo(next.Attr == platform::kDirectory ? kDirectoryText : std::to_string(next.Size),
              kSizeColumns);
    MarkParent(entry);
  }
  Cursor.ToStart();
}

bool FileBrowser::SelectedIsDirectory() const {
  return SelectedEntry().SizeText.starts_with(kDirectoryText);
}

}  // namespace kelvane
