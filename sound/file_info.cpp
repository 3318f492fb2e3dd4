// SPDX-License-Identifier: GPL-2.0-or-later
#include "file_info.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "figures.h"
#include "shown_text.h"
#include "sound_files.h"
#include "sound_table.h"
#include "text_screen.h"

namespace kelvane {

namespace {

// Whether `path` ends in the three letters `extension` (in capitals), in any case: names keep
// their case on this file system.
bool HasExtension(const std::string& path, const char* extension) {
  // Keeps end() - 3 inside the string. The dot is not tested, so a name that merely ends in the
  // letters matches too.
  if (path.size() < 3) return false;
  return std::equal(path.end() - 3, path.end(), extension, extension + 3, [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

// The first test that matches decides the verdict, so the order of the tests is their priority.
// Size is read only after the check that it is present.
FileVerdict JudgeFile(const FileFacts& facts) {
  using namespace platform;  // the colour names
  if (facts.IsDirectory) return {kLightBlue, "You cannot replace a sound with a DIRECTORY.", ""};
  static constexpr std::pair<std::uint8_t, const char*> kAttributeVerdicts[] = {
      {kReadOnly, "Read only file"}, {kHidden, "Hidden file"},       {kSystem, "System file"},
      {kVolumeLabel, "Volume ID"},   {kDirectory, "Directory name"},
  };
  // The table's order picks the verdict when several bits are set: a file both read-only and
  // hidden is called "Read only file". No colour is chosen for these.
  for (const auto& [bit, verdict] : kAttributeVerdicts) {
    if (facts.Attributes & bit) return {std::nullopt, verdict, ""};
  }
  if (!facts.Size) return {kLightBlue, "Cannot read this.", ""};
  const std::int64_t size = *facts.Size;
  const std::string name = TrimRight(facts.Path);
  // A named WAD without any sounds falls through to the later tests.
  if (facts.NamedWad && facts.WadSounds && facts.WadSounds->second > 0) {
    const int count = facts.WadSounds->second;
    return {kCyan, "  " + facts.WadSounds->first + " of " + Grouped(count) +
                       (count == 1 ? " sound lump" : " sound lumps"), ""};
  }
  if (facts.SoundFile) {
    bool cut = false;
    // Called before the return is built, because the colour depends on cut.
    const std::string fit = Fit(*facts.SoundFile, facts.SoundRate, facts.SoundLength, cut);
    return {cut ? kLightRed : kGreen, Describe(*facts.SoundFile), fit};
  }
  // The extension alone is not enough: a DAT file of any other size goes on to the plain size
  // comparison.
  if (!facts.NamedWad && HasExtension(name, "DAT") && size == kDatFileSize) {
    return {kCyan, "  DOOM SOUND IMPORT FILE", ""};
  }
  if (!facts.NamedWad && HasExtension(name, "DAC") && size == kDacFileSize) {
    return {kCyan, "  DOOM COMMERCIAL SOUND IMPORT FILE", ""};
  }
  // A file of 12,000 bytes for a sound of 10,000 reports 2000 bytes cut off; one of exactly 10,000
  // fits.
  if (size > facts.SoundLength) {
    return {kLightRed, "You can replace this file, but",
            "it will be cut off by " + std::to_string(size - facts.SoundLength) + " bytes."};
  }
  return {kGreen, "You can replace this file.", ""};
}

}  // namespace kelvane
