// SPDX-License-Identifier: GPL-2.0-or-later
// The information panel's verdict on the browser's highlighted file as the new data of the
// current sound: what the two lines at 37,21 and 37,22 say, and in which colour. JudgeFile is
// pure; Kelvane::ShowFileInfo (info_panel.cpp) gathers the facts and paints the verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "directories.h"
#include "sound_file.h"

namespace kelvane {

// The attribute bits that decide the verdict by themselves, before the file is opened.
inline constexpr std::uint8_t kVerdictAttributes = platform::kReadOnly | platform::kHidden |
                                                   platform::kSystem | platform::kVolumeLabel |
                                                   platform::kDirectory;

struct FileFacts {
  bool IsDirectory = false;     // the browser shows the entry as "<DIR>"
  std::uint8_t Attributes = 0;  // the path's attribute byte; 0 when the query failed
  // The file's size, when it opens for reading and writing; looked at only when no bit of
  // kVerdictAttributes is set.
  std::optional<std::int64_t> Size;
  std::string Path;              // the path, for its extension
  std::int32_t SoundLength = 0;  // Length of the current sound; with -w the room its lump has
  std::uint32_t SoundRate = 0;   // the current sound's rate
  // The file's format when it is a sound file (WAV, FLAC, Ogg Vorbis).
  std::optional<platform::SoundFileFormat> SoundFile;
  // With -w the soundfiles are WADs: the file's magic and its count of sound lumps.
  bool NamedWad = false;
  std::optional<std::pair<std::string, int>> WadSounds;
};

struct FileVerdict {
  // The text colour of the lines; none for an attribute verdict, which is written in the colour
  // of the speed value before it.
  std::optional<std::uint8_t> Colour;
  std::string First;
  std::string Second;  // empty but for a file that would be cut
  bool operator==(const FileVerdict&) const = default;
};

FileVerdict JudgeFile(const FileFacts& facts);

}  // namespace kelvane
