// SPDX-License-Identifier: GPL-2.0-or-later
// Names are UTF-8 on Linux and the screen is a code page 437 screen: the browser shows a name by
// its characters (the code page's glyph, or the mark for one it lacks and for a control
// character) and cuts it at 12 characters, not bytes, while paths use the name's own bytes; a
// name typed into the save question is written in UTF-8.
#include <filesystem>

#include "cp437.h"
#include "dos_error.h"
#include "kelvane_harness.h"

namespace kelvane_test {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const std::string kCut(1, static_cast<char>(platform::kCutMark));

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct NameCase {
  const char* what;
  std::string file_name;  // as the file system holds it
  std::string shown;      // the 12 columns of the browser, in screen bytes
};

// File names that Linux allows and DOS never had.
const std::vector<NameCase>& NameCases() {
  static const std::vector<NameCase> cases = {
      {"accented", "caf\u00E9.raw", "caf\x82.raw    "},
      {"line drawing and symbols", "\u2550\u00A3\u00B1.wav", "\xCD\x9C\xF1.wav     "},
      {"not in the code page", "\u65E5\u672C\u8A9E.wav", "???.wav     "},
      {"an emoji", "\U0001F3B5.raw", "?.raw       "},
      {"a line feed", "two\nrows", "two?rows    "},
      {"a tab and an escape",
       "a\tb\x1B"
       "c",
       "a?b?c       "},
      {"not UTF-8", "\xFF\xFE.raw", "??.raw      "},
      {"12 two-byte characters", Repeat("\u00E9", 12), std::string(12, '\x82')},
      {"13 two-byte characters", Repeat("\u00E9", 13), std::string(11, '\x82') + kCut},
      {"255 bytes of ASCII", std::string(251, 'x') + ".raw", std::string(11, 'x') + kCut},
      {"255 bytes of UTF-8", Repeat("\u00E9", 127) + "x", std::string(11, '\x82') + kCut},
  };
  return cases;
}

TEST(BrowserNames, ShowTheirCharactersInTwelveColumns) {
  GameDisk dir;
  for (const NameCase& c : NameCases()) MakeFile(dir, dir.path() / c.file_name, 7);
  dir.ChangeDir(dir.dir());
  Program program(dir);
  program.k.ReadFileList(true);
  ASSERT_EQ(program.k.Browser.FileCount, static_cast<int>(NameCases().size()) + 2);
  program.k.DrawFileRows();

  for (const NameCase& c : NameCases()) {
    SCOPED_TRACE(c.what);
    int index = 0;
    for (int i = 1; i <= program.k.Browser.FileCount; ++i) {
      if (program.k.Browser.FileList[i].FileName == c.file_name) index = i;
    }
    ASSERT_NE(index, 0) << "not listed";
    const kelvane::FileEntry& entry = program.k.Browser.FileList[index];
    EXPECT_EQ(entry.Name, c.shown);
    EXPECT_EQ(entry.SizeText, "7        ");
    // One row per entry, all of it within the pane: nothing in the name moves the cursor.
    EXPECT_EQ(Span(program.screen, 45, index + 2, 24), " " + c.shown + "  7        ");
    EXPECT_EQ(program.screen.At(69, index + 2).Char, ' ');
    // The path is made of the name's own bytes, so the file is found.
    program.k.Browser.Cursor.Row = index;
    EXPECT_EQ(program.k.SelectedFilePath(), (dir.path() / c.file_name).string());
    EXPECT_TRUE(program.files.TryOpen(program.k.SelectedFilePath()));
  }
}

// The save question takes a typed name as the screen showed it and writes it in UTF-8, with
// its letters a to z in capitals.
TEST(SavedNames, AreWrittenInUtf8) {
  const struct {
    const char* what;
    std::string typed;      // the keyboard's bytes
    std::string file_name;  // what appears in the game's directory
  } cases[] = {
      {"accented", "\x82t\x82.dat", "\u00E9T\u00E9.DAT"},
      {"symbols and a blank", "caf\x82 \x9C\xE1.dat", "CAF\u00E9 \u00A3\u00DF.DAT"},
      {"controls are not typed",
       "a\x01"
       "b\x1B"
       "c.dat",
       "ABC.DAT"},
      {"255 bytes", std::string(251, 'a') + ".dat", std::string(251, 'A') + ".DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameDisk game;
    WriteGame(game, WadKind::kShareware110);
    game.ChangeDir(game.dir());
    Program program(game);
    program.keys.Type("s" + c.typed + "\r");
    program.RunUntilKeysRunOut();
    ASSERT_TRUE(game.HasFile(game.dir() + c.file_name));
    EXPECT_EQ(game.FileBytes(game.dir() + c.file_name).size(), kelvane::kDatFileSize);
    // The name does not come back in its screen bytes: only the UTF-8 file is there.
    std::size_t files = 0;
    for (const std::string& name : game.Names(game.dir())) {
      files += name != "DOOM1.WAD" && name != "ORIGDOOM.DAT";
    }
    EXPECT_EQ(files, 1u);
  }
}

// 255 characters that take two bytes each make a name that Linux cannot create: the run-time
// error report, as for any name that cannot be created, and no file. Only a real file system
// refuses the name, so this test runs on real files.
TEST(SavedNames, TooLongInBytesIsTheRunTimeError) {
  TempDir game;
  WriteGame(game.path(), WadKind::kShareware110);
  Program program(game.dir());
  program.keys.Type("s" + std::string(251, '\x82') + ".dat\r");
  try {
    program.k.Run();
    ADD_FAILURE() << "the save went through";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Code(), 3);
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(game.path())) ++files;
  EXPECT_EQ(files, 2u) << "only the WAD and the backup";
}

}  // namespace
}  // namespace kelvane_test
