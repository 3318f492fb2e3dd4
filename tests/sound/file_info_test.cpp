// SPDX-License-Identifier: GPL-2.0-or-later
// The information lines: the verdict on the file selected in the browser for the selected sound,
// and the speed display.
#include "file_info.h"

#include "kelvane_harness.h"

namespace kelvane_test {
namespace {

// The information text from column 37 of `row`.
std::string InfoLine(const platform::TextScreen& screen, int row) {
  // Column 37 is index 36. RowText drops the blanks at the end, so a row with nothing in the panel
  // may be shorter than that; it gives an empty string here, where substr would throw.
  const std::string text = screen.RowText(row);
  return text.size() > 36 ? text.substr(36) : std::string();
}

TEST(ShowFileInfo, VerdictOnTheSelectedFile) {
  GameDisk disk;
  const std::string d = disk.dir();
  // The names cover one verdict each or a contest between two: ".rohidden" is both hidden and read
  // only, and "RO.DAT" has the size of an import file but is read only. In both, read only wins.
  MakeFile(disk, d + "RO.BIN", 10);
  disk.SetReadOnly(d + "RO.BIN", true);
  MakeFile(disk, d + ".rohidden", 10);
  disk.SetReadOnly(d + ".rohidden", true);
  MakeFile(disk, d + ".hidden", 10);
  disk.MakeDirectory(d + ".hiddendir");
  disk.MakeSystemEntry(d + "PIPE");
  MakeFile(disk, d + "SOUNDS.DAT", kelvane::kDatFileSize);
  MakeFile(disk, d + "sounds.dat", kelvane::kDatFileSize);
  MakeFile(disk, d + "RO.DAT", kelvane::kDatFileSize);
  disk.SetReadOnly(d + "RO.DAT", true);
  MakeFile(disk, d + "SHORT.DAT", kelvane::kDatFileSize - 1);
  MakeFile(disk, d + "EXTRA.DAC", kelvane::kDacFileSize);
  MakeFile(disk, d + "EXTRA.DAT", kelvane::kDacFileSize);
  MakeFile(disk, d + "SAME", 1000);
  MakeFile(disk, d + "LONGER", 1001);
  MakeFile(disk, d + "SHORTER", 999);
  MakeFile(disk, d + "GONE", 1);
  disk.MakeDirectory(d + "SUB");

  disk.ChangeDir(d);
  Program program(disk);
  kelvane::Kelvane& k = program.k;
  k.InitSoundNames();
  // The sizes are judged against this length: 1000 bytes fit, 1001 lose one, and "SHORT.DAT", one
  // byte short of an import file, loses 498711.
  k.Sounds[1].Length = 1000;
  k.ReadFileList(true);
  // Removed only after the list was read, so the entry is still listed but its file can no longer
  // be examined.
  disk.RemoveTree(d + "GONE");

  const struct {
    const char* file;
    const char* line21;
    const char* line22;
    int colour;
  } cases[] = {
      {".", "You cannot replace a sound with a DIRECTORY.", "", 9},
      {"..", "You cannot replace a sound with a DIRECTORY.", "", 9},
      {"SUB", "You cannot replace a sound with a DIRECTORY.", "", 9},
      {"RO.BIN", "Read only file", "", 6},
      {".rohidden", "Read only file", "", 6},
      {".hidden", "Hidden file", "", 6},
      {".hiddendir", "Hidden file", "", 6},  // listed with a size: not a <DIR> entry
      {"PIPE", "System file", "", 6},
      {"SOUNDS.DAT", "  DOOM SOUND IMPORT FILE", "", 3},
      {"sounds.dat", "  DOOM SOUND IMPORT FILE", "", 3},
      {"RO.DAT", "Read only file", "", 6},
      {"SHORT.DAT", "You can replace this file, but", "it will be cut off by 498711 bytes.", 12},
      {"EXTRA.DAC", "  DOOM COMMERCIAL SOUND IMPORT FILE", "", 3},
      {"EXTRA.DAT", "You can replace this file, but", "it will be cut off by 141336 bytes.", 12},
      {"SAME", "You can replace this file.", "", 2},
      {"LONGER", "You can replace this file, but", "it will be cut off by 1 bytes.", 12},
      {"SHORTER", "You can replace this file.", "", 2},
      {"GONE", "Cannot read this.", "", 9},
  };
  // Each verdict after a long one of two lines, so that both lines are seen to be blanked first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The list counts from 1, so 0 can stand for a name that was not found.
    int index = 0;
    for (int i = 1; i <= k.Browser.FileCount; ++i) {
      if (k.Browser.FileList[i].FileName == c.file) index = i;
    }
    ASSERT_NE(index, 0);
    // With Row at 1 the entry at Top is the selected one, so any entry can be judged without
    // moving through the list by keys.
    k.Browser.Cursor.Top = index;
    k.Browser.Cursor.Row = 1;
    k.ShowFileInfo();
    EXPECT_EQ(InfoLine(program.screen, 21), c.line21);
    EXPECT_EQ(InfoLine(program.screen, 22), c.line22);
    const std::string text = c.line21;
    // The import texts begin with two blanks, so their colour is checked from column 39 on, where
    // the first letter stands.
    const int first = 37 + static_cast<int>(text.find_first_not_of(' '));
    EXPECT_TRUE(Painted(program.screen, first, 21, text.substr(first - 37), c.colour));
    if (*c.line22) {
      EXPECT_TRUE(Painted(program.screen, 37, 22, c.line22, c.colour));
    }
    EXPECT_TRUE(Painted(program.screen, 32, 18, "Speed:", 13));
    // The read only, hidden and system rows expect this same 6: their verdicts name no colour, so
    // the one set for the speed value stays in force.
    EXPECT_TRUE(Painted(program.screen, 38, 18, "50 ", 6));

    k.Browser.Cursor.Top = 1;
    for (int i = 1; i <= k.Browser.FileCount; ++i) {
      if (k.Browser.FileList[i].FileName == "LONGER") k.Browser.Cursor.Top = i;
    }
    k.ShowFileInfo();
  }
}

// The verdict alone, also on facts that no file here can show: a volume label, the directory
// bit on an entry listed with a size, several bits at once (the first in the order read only,
// hidden, system, volume, directory wins), and the edges of the sizes.
TEST(JudgeFile, VerdictTable) {
  using platform::kDirectory, platform::kHidden, platform::kReadOnly, platform::kSystem,
      platform::kVolumeLabel;
  constexpr std::int64_t kDat = kelvane::kDatFileSize, kDac = kelvane::kDacFileSize;
  const std::optional<std::uint8_t> kAttributeColour;  // the speed value's colour stays
  const struct {
    bool directory;
    std::uint8_t attributes;
    std::optional<std::int64_t> size;
    const char* path;
    kelvane::FileVerdict verdict;
  } cases[] = {
      {true, kReadOnly, 5, "/d/X", {9, "You cannot replace a sound with a DIRECTORY.", ""}},
      {false, kReadOnly | kHidden | kSystem, 5, "/d/X", {kAttributeColour, "Read only file", ""}},
      {false, kHidden | kSystem, 5, "/d/X", {kAttributeColour, "Hidden file", ""}},
      {false, kSystem | kDirectory, 5, "/d/X", {kAttributeColour, "System file", ""}},
      {false, kVolumeLabel | kDirectory, 5, "/d/X", {kAttributeColour, "Volume ID", ""}},
      {false, kDirectory, 5, "/d/X", {kAttributeColour, "Directory name", ""}},
      {false, kReadOnly, std::nullopt, "/d/X", {kAttributeColour, "Read only file", ""}},
      {false, 32, std::nullopt, "/d/X", {9, "Cannot read this.", ""}},  // archive decides nothing
      {false, 0, kDat, "/d/A.dAt", {3, "  DOOM SOUND IMPORT FILE", ""}},
      {false, 0, kDat, "/d/A.DAT   ", {3, "  DOOM SOUND IMPORT FILE", ""}},
      {false, 0, kDat, "/d/DAT", {3, "  DOOM SOUND IMPORT FILE", ""}},  // the ending alone counts
      {false, 0, kDac, "/d/A.dac", {3, "  DOOM COMMERCIAL SOUND IMPORT FILE", ""}},
      {false,
       0,
       kDac,
       "/d/A.DAT",
       {12, "You can replace this file, but", "it will be cut off by 141336 bytes."}},
      {false, 0, 1000, "/d/X", {2, "You can replace this file.", ""}},
      {false,
       0,
       1001,
       "/d/X",
       {12, "You can replace this file, but", "it will be cut off by 1 bytes."}},
      {false, 0, 0, "/d/X", {2, "You can replace this file.", ""}},
  };
  // The directory flag comes before everything, then the attributes, and only then the size, so a
  // read only file of unknown size is still called read only. An import file needs both its
  // ending, in upper or lower case, and its exact size; the DAT ending with the DAC size is judged
  // as an ordinary file and would lose 142336 - 1000 = 141336 bytes.
  for (const auto& c : cases) {
    kelvane::FileFacts facts;
    facts.IsDirectory = c.directory;
    facts.Attributes = c.attributes;
    facts.Size = c.size;
    facts.Path = c.path;
    // One length for all rows puts the edge between 1000, which fits, and 1001, which is cut by 1.
    facts.SoundLength = 1000;
    // The row number in the message is the distance of `c` from the start of the table, which
    // works only while `c` is a reference and not a copy. int{} prints the attributes as a number,
    // as a std::uint8_t would come out as a character.
    EXPECT_EQ(kelvane::JudgeFile(facts), c.verdict)
        << "row " << &c - cases << ": " << c.path << " attributes " << int{c.attributes};
  }
}

// The file has 1500 bytes: 500 too many for the first sound, but it fits the second, so the
// verdict must change though the selection in the browser does not.
TEST(ShowFileInfo, MovingInTheSoundListRejudgesTheSameFile) {
  GameDisk disk;
  MakeFile(disk, disk.dir() + "F", 1500);
  disk.ChangeDir(disk.dir());
  Program program(disk);
  kelvane::Kelvane& k = program.k;
  k.InitSoundNames();
  k.Sounds.SoundCount = 49;
  k.Sounds[1].Length = 1000;
  k.Sounds[2].Length = 2000;
  k.ReadFileList(true);
  k.Browser.Cursor.Row = 3;
  // The row set above selects the right entry only if "F" is third in the list, so this is made
  // sure of first.
  ASSERT_EQ(k.Browser.FileList[3].FileName, "F");
  k.ShowFileInfo();
  EXPECT_EQ(InfoLine(program.screen, 22), "it will be cut off by 500 bytes.");

  // The key is queued before the pane runs. The pane goes on asking for keys, and the exception on
  // the empty queue is what brings the test out of it, after the one move has been handled.
  program.keys.Extended(testing_support::kDown);
  k.ActivePane = kelvane::Pane::SoundList;
  EXPECT_THROW(k.SoundListPane(), testing_support::KeysExhausted);
  EXPECT_EQ(k.Sounds.CurrentSound, 2);
  EXPECT_EQ(InfoLine(program.screen, 21), "You can replace this file.");
  // The shorter verdict has no second line, so the old one must have been blanked.
  EXPECT_EQ(InfoLine(program.screen, 22), "");
}

}  // namespace
}  // namespace kelvane_test
