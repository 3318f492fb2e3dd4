// SPDX-License-Identifier: GPL-2.0-or-later
// The directory listing: its order, the shown names and sizes, the 300-entry limit, volume
// labels in the two forms, and the selected entry's path.
#include <filesystem>

#include "kelvane_harness.h"

namespace kelvane_test {
namespace {

// Drives ReadFileList and checks what it leaves in Browser: FileCount, and a FileList whose
// entries start at index 1. Four tests fill a memory disk and change into the directory to be
// listed before reading it; the other two feed in a fixed search result through FixedListing.
// Cursor.Row uses the same index as FileList, so setting it by hand picks the entry that
// SelectedFilePath and SelectedIsDirectory answer for. The flag given to ReadFileList decides
// whether volume labels are left out (true) or listed (false).
TEST(ReadFileList, EntriesInSearchOrderWithPaddedNamesAndSizes) {
  GameDisk dir;
  MakeFile(dir, dir.path() / "b", 0);
  MakeFile(dir, dir.path() / "A.B", 123);
  MakeFile(dir, dir.path() / "a_very_long_name.wav", 5);
  MakeFile(dir, dir.path() / "TWELVE_CH.AR", 1);
  dir.MakeDirectory(dir.dir() + "SUB");
  dir.MakeDirectory(dir.dir() + ".hidden");
  dir.ChangeDir(dir.dir());
  Program program(dir);
  program.k.ReadFileList(true);

  const struct {
    const char* name;
    const char* size;
    const char* file_name;
  } expected[] = {
      {".           ", "<DIR>    ", "."},
      {"..          ", "<DIR>", ".."},           // the way to the parent: always <DIR>, unpadded
      {".hidden     ", "0        ", ".hidden"},  // attribute 18: a size, not <DIR>
      {"A.B         ", "123      ", "A.B"},
      {"SUB         ", "<DIR>    ", "SUB"},
      {"TWELVE_CH.AR", "1        ", "TWELVE_CH.AR"},
      {"a_very_long\xAF", "5        ", "a_very_long_name.wav"},
      {"b           ", "0        ", "b"},
  };
  ASSERT_EQ(program.k.Browser.FileCount, 8);
  // Entries count from 1 but the table from 0, hence i - 1. The order is by byte value, so
  // capitals come before lower case: TWELVE_CH.AR stands ahead of a_very_long_name.wav, and b is
  // last.
  for (int i = 1; i <= 8; ++i) {
    const kelvane::FileEntry& entry = program.k.Browser.FileList[i];
    EXPECT_EQ(entry.Name, expected[i - 1].name) << i;
    EXPECT_EQ(entry.SizeText, expected[i - 1].size) << i;
    EXPECT_EQ(entry.FileName, expected[i - 1].file_name) << i;
  }
  EXPECT_EQ(program.k.Browser.FileList[9].Name, "");
  EXPECT_EQ(program.k.Browser.FileList[9].SizeText, "");

  // Row 7 is the entry whose shown name is cut to 11 characters and a \xAF mark. The path must
  // come from FileName, which keeps the full name, and not from Name.
  program.k.Browser.Cursor.Row = 7;
  EXPECT_EQ(program.k.SelectedFilePath(), dir.path().string() + "/a_very_long_name.wav");
  EXPECT_FALSE(program.k.Browser.SelectedIsDirectory());
  program.k.Browser.Cursor.Row = 5;
  EXPECT_TRUE(program.k.Browser.SelectedIsDirectory());
  // .hidden was made as a directory, but its attribute 18 (16 directory + 2 hidden) is not exactly
  // 16, so it counts as a file here just as it does in the size column.
  program.k.Browser.Cursor.Row = 3;
  EXPECT_FALSE(program.k.Browser.SelectedIsDirectory());
}

TEST(ReadFileList, RereadingEmptiesTheEntriesLeftOver) {
  GameDisk dir;
  for (int i = 0; i < 5; ++i) MakeFile(dir, dir.path() / ("F" + std::to_string(i)), 1);
  dir.ChangeDir(dir.dir());
  Program program(dir);
  program.k.ReadFileList(true);
  // The five files plus "." and "..", so places 3 to 7 hold F0 to F4 before they are removed.
  ASSERT_EQ(program.k.Browser.FileCount, 7);
  for (int i = 0; i < 5; ++i) dir.RemoveTree(dir.dir() + "F" + std::to_string(i));
  program.k.ReadFileList(false);
  EXPECT_EQ(program.k.Browser.FileCount, 2);
  // Place 3 held F0 after the first reading. A smaller FileCount alone would not be enough: the
  // old text must go too.
  EXPECT_EQ(program.k.Browser.FileList[3].Name, "");
  EXPECT_EQ(program.k.Browser.FileList[3].FileName, "");
}

TEST(ReadFileList, MoreThan300EntriesKeepTheLastOneInPlace300) {
  GameDisk dir;
  for (int i = 0; i < 308; ++i) {
    char name[16];
    // Three digits with leading zeros make the byte order the same as the number order, which the
    // places checked below rely on.
    std::snprintf(name, sizeof name, "F%03d", i);
    MakeFile(dir, dir.path() / name, 1);
  }
  dir.ChangeDir(dir.dir());
  Program program(dir);
  program.k.ReadFileList(true);
  EXPECT_EQ(program.k.Browser.FileCount, 300);
  // With "." and ".." in places 1 and 2, file n lands in place n + 3, so place 299 holds F296. The
  // 310 entries overrun the list, and place 300 ends up with the last of them, F307, instead of
  // F297.
  EXPECT_EQ(program.k.Browser.FileList[299].FileName, "F296");
  EXPECT_EQ(program.k.Browser.FileList[300].FileName, "F307");
}

TEST(SelectedFilePath, InTheRootHasOneSlash) {
  GameDisk dir;
  MakeFile(dir, "/A", 1);
  MakeFile(dir, "/B", 1);
  dir.ChangeDir("/");
  Program program(dir);
  program.k.ReadFileList(true);
  program.k.Browser.Cursor.Row = 3;
  // The name is taken from the list itself, so the check is only about the single slash and not
  // about which entry stands third.
  const std::string name = program.k.Browser.FileList[3].FileName;
  EXPECT_EQ(program.k.SelectedFilePath(), "/" + name);
}

// Directory services whose search returns a fixed listing, for entries that Linux never has.
class FixedListing : public MemoryDisk {
 public:
  explicit FixedListing(std::vector<platform::DirEntry> entries) : entries_(std::move(entries)) {}
  // Hands out a copy, so a second ReadFileList sees the same entries as the first.
  std::vector<platform::DirEntry> Search() override { return entries_; }

 private:
  std::vector<platform::DirEntry> entries_;
};

TEST(ReadFileList, VolumeLabelLeftOutOnlyAtStartUp) {
  // Each entry is name, attribute, size. Attribute 8 marks the volume label, and 17 is a directory
  // (16) that is also read-only (1). Without the label B moves up to place 2 and C to place 3;
  // with it they are 3 and 4.
  FixedListing dirs({{"A", 32, 1}, {"LABEL", 8, 0}, {"B", 32, 2}, {"C", 17, 0}});
  MemoryDisk files;
  platform::TextScreen screen;
  testing_support::ScriptedKeyboard keys;
  testing_support::RecordingClock clock;
  testing_support::RecordingPortBus ports;
  kelvane::Kelvane k({files, dirs, screen, keys, clock, ports}, {});

  k.ReadFileList(true);
  ASSERT_EQ(k.Browser.FileCount, 3);
  EXPECT_EQ(k.Browser.FileList[2].FileName, "B");
  EXPECT_EQ(k.Browser.FileList[2].SizeText, "2        ");
  EXPECT_EQ(k.Browser.FileList[3].SizeText,
            "0        ");  // a directory with another bit is not <DIR>

  k.ReadFileList(false);
  ASSERT_EQ(k.Browser.FileCount, 4);
  EXPECT_EQ(k.Browser.FileList[2].Name, "LABEL       ");
  EXPECT_EQ(k.Browser.FileList[2].SizeText, "0        ");
}

// The way to the parent is a directory whatever its attributes: the listing says so, and the
// painter shows the listing as it is.
TEST(ReadFileList, DotDotAlwaysShowsDir) {
  // ".." has attribute 18, the value that makes .hidden show a size in the first test, so only its
  // name can earn it <DIR>.
  FixedListing dirs({{".", 16, 0}, {"..", 18, 0}});
  MemoryDisk files;
  platform::TextScreen screen;
  testing_support::ScriptedKeyboard keys;
  testing_support::RecordingClock clock;
  testing_support::RecordingPortBus ports;
  kelvane::Kelvane k({files, dirs, screen, keys, clock, ports}, {});
  k.ReadFileList(true);
  ASSERT_EQ(k.Browser.FileList[2].SizeText, "<DIR>");
  k.DrawFileRows();
  EXPECT_EQ(k.Browser.FileList[2].SizeText, "<DIR>");
  // Column 45 is blank, the name padded to 12 fills 46 to 57, two blanks follow, and <DIR> stands
  // in 60 to 64.
  EXPECT_EQ(Span(screen, 45, 4, 20), " ..            <DIR>");
  k.Browser.Cursor.Row = 2;
  EXPECT_TRUE(k.Browser.SelectedIsDirectory());
}

}  // namespace
}  // namespace kelvane_test
