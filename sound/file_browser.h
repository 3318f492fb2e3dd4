// SPDX-License-Identifier: GPL-2.0-or-later
// The file browser: the listing of the current directory (FileList, up to 300 entries numbered
// from 1, with FileCount), and the pane's cursor over it. The listing is made from the directory
// search's entries and is only changed by making it again; the painters show it as it is.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "directories.h"
#include "pane_cursor.h"

namespace kelvane {

inline constexpr int kMaxFiles = 300;

// One entry of the file browser's listing.
struct FileEntry {
  std::string Name;      // shown: 12 columns, blank-filled; a longer name is cut with a mark
  std::string SizeText;  // "<DIR>" or the decimal size, blank-filled to 9 characters
  std::string FileName;  // the whole name, used for paths
};

// The 300 places of a listing, numbered 1 to 300; any other number throws std::out_of_range.
class FileListing {
 public:
  FileEntry& operator[](int number) { return entries_.at(static_cast<std::size_t>(number - 1)); }
  const FileEntry& operator[](int number) const {
    return entries_.at(static_cast<std::size_t>(number - 1));
  }
  void Clear() { entries_.fill(FileEntry{}); }

 private:
  std::array<FileEntry, kMaxFiles> entries_{};
};

class FileBrowser {
 public:
  // Makes the listing from the directory search's `found` entries, in their order, and puts the
  // cursor on the first. A directory (attribute exactly 16) shows "<DIR>", and so does every
  // entry whose name begins with "..": the way to the parent is always shown and handled as a
  // directory. The start-up listing leaves out a volume label. Past the 300th place every
  // further entry lands on the last place, so it holds the last one found.
  void List(const std::vector<platform::DirEntry>& found, bool startup);

  // The highlighted entry.
  const FileEntry& SelectedEntry() const { return FileList[Cursor.Selected()]; }
  // Whether the highlighted entry is a directory (its size column shows "<DIR>").
  bool SelectedIsDirectory() const;

  FileListing FileList;
  int FileCount = 0;
  PaneCursor Cursor;  // the browser's FileTop (Top) and FileRow (Row)
};

}  // namespace kelvane
