// SPDX-License-Identifier: GPL-2.0-or-later
// The two pane loops: scrolling at both ends of both lists, switching and quitting, the speed
// keys, and the changes of directory from the file browser.
#include <string>

#include "dos_error.h"
#include "kelvane_harness.h"

namespace kelvane_test {
namespace {

using testing_support::kDown;
using testing_support::kLeft;
using testing_support::kRight;
using testing_support::kUp;

// Scripted keys drive the two pane loops on an in-memory disk, and the tests then compare the
// cursor, the active pane, the current directory and the painted cells. The disk is filled and its
// current directory set before the program runs, and the keys are queued before the loop that
// reads them. A loop that gets no quit key ends when the script is exhausted, so KeysExhausted is
// an expected way out and the state it leaves is what gets checked. In both lists the selected
// entry is Top + Row - 1, counted from 1, and cursor row 1 is painted on screen row 3.
void Arrows(testing_support::ScriptedKeyboard& keys, std::uint8_t scan_code, int count) {
  for (int i = 0; i < count; ++i) keys.Extended(scan_code);
}

TEST(SoundListPane, ScrollsAndStopsAtBothEnds) {
  // Row moves first and Top only once Row is at an end. With 49 sounds, 60 downs spend 14 on
  // reaching row 15 and 34 on scrolling to Top 35, where 35 + 15 - 1 = 49; the other 12 change
  // nothing. Going up, 14 presses bring Row back to 1 while Top stays 35, and 34 more bring Top to
  // 1.
  const struct {
    WadKind kind;
    int downs;
    int ups;
    int top, row;
  } cases[] = {
      {WadKind::kShareware110, 0, 1, 1, 1},     // Up on the first sound
      {WadKind::kShareware110, 14, 0, 1, 15},   // down to the last row
      {WadKind::kShareware110, 15, 0, 2, 15},   // then scrolls by one
      {WadKind::kShareware110, 60, 0, 35, 15},  // Down on sound 49 changes nothing
      {WadKind::kShareware110, 60, 14, 35, 1}, {WadKind::kShareware110, 60, 70, 1, 1},
      {WadKind::kCommercial, 70, 0, 47, 15},  // sound 61 on row 15
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.downs << " down, " << c.ups << " up, "
                                    << wadtools::SoundCountOf(c.kind) << " sounds");
    GameDisk game;
    WriteGame(game, c.kind);
    game.ChangeDir(game.dir());
    Program program(game);
    Arrows(program.keys, kDown, c.downs);
    Arrows(program.keys, kUp, c.ups);
    program.RunUntilKeysRunOut();
    EXPECT_EQ(program.k.Sounds.Cursor.Top, c.top);
    EXPECT_EQ(program.k.Sounds.Cursor.Row, c.row);
    const int current = c.top + c.row - 1;
    EXPECT_EQ(program.k.Sounds.CurrentSound, current);
    const std::string name = program.k.Sounds[current].Name;
    // The highlight is colour 14 on 4 and includes the blank before the name. The length columns
    // behind the name are not compared here.
    EXPECT_TRUE(Painted(program.screen, 1, c.row + 2, " " + name, 14, 4));
  }
}

TEST(SoundListPane, CapitalLettersActAsTheArrowsTheyShareACodeWith) {
  GameDisk game;
  WriteGame(game, WadKind::kShareware110);
  game.ChangeDir(game.dir());
  Program program(game);
  // An extended key arrives as 0 and then a scan code, and the codes of Down, Up and Right equal
  // the ASCII codes of P, H and M. From row 1, three downs and one up end on row 3.
  program.keys.Type("PPPH");  // capital P is Down, not play; H is Up
  program.keys.Type("M");     // M is Right
  program.RunUntilKeysRunOut();
  EXPECT_EQ(program.k.Sounds.Cursor.Row, 3);
  EXPECT_EQ(program.k.Sounds.CurrentSound, 3);
  EXPECT_EQ(program.k.ActivePane, kelvane::Pane::FileBrowser);
}

TEST(SoundListPane, LeftInTheSoundListAndRightInTheBrowserDoNothing) {
  GameDisk game;
  WriteGame(game, WadKind::kShareware110);
  game.ChangeDir(game.dir());
  Program program(game);
  program.keys.Extended(kLeft);
  program.keys.Extended(kRight);
  // The first Right has already switched panes, so this one is read by the browser and must leave
  // it active.
  program.keys.Extended(kRight);
  program.RunUntilKeysRunOut();
  EXPECT_EQ(program.k.ActivePane, kelvane::Pane::FileBrowser);
}

TEST(SoundListPane, QuitFromTheFileBrowser) {
  GameDisk game;
  WriteGame(game, WadKind::kShareware110);
  game.ChangeDir(game.dir());
  Program program(game);
  program.keys.Extended(kRight);
  program.keys.Type("q");
  // Run returns here instead of throwing, because q ends the loop before another key is asked for.
  EXPECT_EQ(program.k.Run(), 0);
  EXPECT_EQ(program.k.ActivePane, kelvane::Pane::Quit);
}

// A program whose panes run on their own, on the listing of the disk's current directory.
struct Panes : Program {
  // Stands in for the start-up when a pane loop is called directly: without the names, the count
  // and the listing, the loop would have no lists to work on. The disk's current directory must be
  // set before construction.
  explicit Panes(MemoryDisk& disk) : Program(disk) {
    k.InitSoundNames();
    k.Sounds.SoundCount = 49;
    k.ReadFileList(true);
  }
};

TEST(SpeedKeys, FasterStopsAt25AndSlowerStopsAtTheTopOfItsRange) {
  // The key i lowers Speed by one and d raises it. From 26, the first i reaches 25 and the next
  // two change nothing; from 32766, the first d reaches 32767, the largest 16-bit signed value,
  // and the next two must not wrap it round.
  const struct {
    int start;
    const char* keys;
    int speed;
    const char* shown;
  } cases[] = {
      {50, "i", 49, "Speed:49 "},
      {50, "d", 51, "Speed:51 "},
      {26, "iii", 25, "Speed:25 "},
      {100, "i", 99, "Speed:99 "},  // the third digit is erased
      {32766, "ddd", 32767, "Speed:32767 "},
  };
  GameDisk dir;
  dir.ChangeDir(dir.dir());
  for (const auto& c : cases) {
    // Each pane has its own loop, so every case runs through both.
    for (const bool browser : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.start << " " << c.keys << (browser ? " browser" : ""));
      Panes panes(dir);
      panes.k.Speed = static_cast<std::int16_t>(c.start);
      panes.screen.GotoXY(32, 18);
      // Three digits are put on the screen beforehand, so a two-digit speed passes only if the
      // blank after it overwrites column 40.
      panes.screen.Write("Speed:999");
      panes.keys.Type(c.keys);
      panes.k.ActivePane = browser ? kelvane::Pane::FileBrowser : kelvane::Pane::SoundList;
      if (browser) {
        EXPECT_THROW(panes.k.FileBrowserPane(), testing_support::KeysExhausted);
      } else {
        EXPECT_THROW(panes.k.SoundListPane(), testing_support::KeysExhausted);
      }
      EXPECT_EQ(panes.k.Speed, c.speed);
      EXPECT_EQ(Span(panes.screen, 32, 18, static_cast<int>(std::string(c.shown).size())), c.shown);
    }
  }
}

TEST(SpeedKeys, FasterFromTheStartValueReaches25) {
  GameDisk game;
  WriteGame(game, WadKind::kShareware110);
  game.ChangeDir(game.dir());
  Program program(game);
  // The speed starts at 50, so 25 presses reach the limit and the last five test that it holds.
  program.keys.Type(std::string(30, 'i'));
  program.RunUntilKeysRunOut();
  EXPECT_EQ(program.k.Speed, 25);
  EXPECT_TRUE(Painted(program.screen, 32, 18, "Speed:", 13));
  EXPECT_TRUE(Painted(program.screen, 38, 18, "25 ", 6));
}

// A directory of `files` files besides "." and "..".
void FillDirectory(MemoryDisk& disk, const std::string& dir, int files) {
  disk.MakeDirectory(dir);
  for (int i = 1; i <= files; ++i) {
    // The leading zero, as in F07, keeps name order the same as number order up to 99.
    MakeFile(disk, dir + "/F" + std::string(i < 10 ? "0" : "") + std::to_string(i), 10);
  }
}

TEST(FileBrowserPane, ScrollsAndStopsAtBothEnds) {
  // The entries include "." and "..", hence two fewer files are made. With 40 entries, 50 downs
  // use 14 to reach row 15 and 25 to scroll to Top 26, where 26 + 15 - 1 = 40. With 3 entries the
  // list is shorter than the pane and Row stops at 3.
  const struct {
    int entries;
    int downs;
    int ups;
    int top, row;
  } cases[] = {
      {3, 5, 0, 1, 3},    {3, 5, 5, 1, 1},     {40, 14, 0, 1, 15},
      {40, 15, 0, 2, 15}, {40, 50, 0, 26, 15}, {40, 50, 50, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.entries << " entries, " << c.downs << " down, " << c.ups << " up");
    GameDisk game;
    WriteGame(game, WadKind::kShareware110);
    FillDirectory(game, "/browse", c.entries - 2);
    game.ChangeDir("/browse");
    Program program(game);
    program.keys.Extended(kRight);
    Arrows(program.keys, kDown, c.downs);
    Arrows(program.keys, kUp, c.ups);
    program.RunUntilKeysRunOut();
    EXPECT_EQ(program.k.Browser.FileCount, c.entries);
    EXPECT_EQ(program.k.Browser.Cursor.Top, c.top);
    EXPECT_EQ(program.k.Browser.Cursor.Row, c.row);
    const kelvane::FileEntry& selected = program.k.Browser.FileList[c.top + c.row - 1];
    EXPECT_TRUE(Painted(program.screen, 45, c.row + 2, " " + selected.Name, 14, 1));
  }
}

TEST(FileBrowserPane, EmptyListingLetsTheHighlightMoveToRow15) {
  GameDisk dir;
  Program program(dir);
  // The count is set by hand and the loop called directly, as a run from the start would read a
  // listing and replace the zero.
  program.k.Browser.FileCount = 0;
  program.k.ActivePane = kelvane::Pane::FileBrowser;
  Arrows(program.keys, kDown, 20);
  EXPECT_THROW(program.k.FileBrowserPane(), testing_support::KeysExhausted);
  // Fourteen of the 20 downs move the highlight from row 1 to row 15; the other six neither move
  // it nor scroll.
  EXPECT_EQ(program.k.Browser.Cursor.Row, 15);
  EXPECT_EQ(program.k.Browser.Cursor.Top, 1);
  EXPECT_TRUE(Painted(program.screen, 45, 17, "   ", 14, 1));
}

// The program on a game whose disk also holds the directory /root, browsing `start` (made if
// missing), with the keys that move to entry `entry` and press Enter on it. The test fills
// /root before the program runs.
struct Browsing {
  Browsing(const std::string& start, int entry) : program(game) {
    WriteGame(game, WadKind::kShareware110);
    game.MakeDirectory(start);
    game.ChangeDir(start);
    program.keys.Extended(kRight);
    // The cursor starts on entry 1, so entry 23 takes 22 downs and entry 1 takes none.
    Arrows(program.keys, kDown, entry - 1);
    program.keys.Press(platform::kKeyEnter);
  }
  // Members are constructed in the order of their declaration, and program is built on game, so
  // game has to come first.
  GameDisk game;
  Program program;
};

TEST(FileBrowserPane, EnterOnASubdirectoryListsIt) {
  // "." and ".." and the 20 files take entries 1 to 22, which makes SUB entry 23. The cursor is
  // then at Top 9, Row 15, so the later check for 1 and 1 proves that entering a directory resets
  // both.
  Browsing browsing("/root", 23);
  GameDisk& disk = browsing.game;
  FillDirectory(disk, "/root", 20);  // F01..F20, then SUB
  MakeFile(disk, "/root/SUB/INSIDE.WAV", 7);
  Program& program = browsing.program;
  program.RunUntilKeysRunOut();
  EXPECT_EQ(disk.CurrentDir(), "/root/SUB");
  EXPECT_EQ(program.k.Browser.FileCount, 3);
  EXPECT_EQ(program.k.Browser.Cursor.Top, 1);
  EXPECT_EQ(program.k.Browser.Cursor.Row, 1);
  EXPECT_EQ(program.k.LastKey, ' ');
  EXPECT_TRUE(Painted(program.screen, 45, 3, " .             <DIR>    ", 14, 1));
  EXPECT_TRUE(Painted(program.screen, 45, 5, " INSIDE.WAV    7        ", 7, 0));
  // The longer listing of /root had filled these rows; its names would remain if the rows below
  // the three new entries were not blanked.
  for (int row = 6; row <= 17; ++row) {
    EXPECT_TRUE(Painted(program.screen, 45, row, std::string(26, ' '), 7, 0)) << row;
  }
}

TEST(FileBrowserPane, EnterOnDotDotGoesToTheParent) {
  Browsing browsing("/root/SUB", 2);
  browsing.program.RunUntilKeysRunOut();
  EXPECT_EQ(browsing.game.CurrentDir(), "/root");
  // Finding SUB behind "." and ".." shows that the parent was listed again, not just made current.
  EXPECT_EQ(browsing.program.k.Browser.FileList[3].FileName, "SUB");
}

TEST(FileBrowserPane, EnterOnDotRereadsTheListing) {
  Browsing browsing("/root", 1);
  GameDisk& disk = browsing.game;
  FillDirectory(disk, "/root", 3);
  Program& program = browsing.program;
  program.keys.Extended(kDown);
  program.keys.Extended(kDown);
  program.RunUntilKeysRunOut();  // on F01
  // Added after the first listing, so the count can only rise from 5 to 6 if Enter on "." reads
  // the disk again.
  MakeFile(disk, "/root/NEW", 1);
  program.keys.Extended(kUp);
  program.keys.Extended(kUp);
  program.keys.Press(platform::kKeyEnter);
  // The loop is called directly to carry on from the cursor and listing that the first run left.
  EXPECT_THROW(program.k.FileBrowserPane(), testing_support::KeysExhausted);
  EXPECT_EQ(disk.CurrentDir(), "/root");
  EXPECT_EQ(program.k.Browser.FileCount, 6);
  EXPECT_EQ(program.k.Browser.Cursor.Row, 1);
  EXPECT_EQ(program.k.LastKey, ' ');
}

TEST(FileBrowserPane, EnterOnAFileDoesNothing) {
  Browsing browsing("/root", 3);
  FillDirectory(browsing.game, "/root", 1);
  browsing.program.RunUntilKeysRunOut();
  EXPECT_EQ(browsing.game.CurrentDir(), "/root");
  // A listing read again would have put the cursor back on row 1.
  EXPECT_EQ(browsing.program.k.Browser.Cursor.Row, 3);
}

TEST(ChangeDirectory, ParentIsThePathCutBeforeItsLastSlash) {
  GameDisk disk;
  disk.MakeDirectory("/root/SUB");
  disk.MakeDirectory("/tmp");
  // Cutting "/root/SUB" before its last slash gives "/root". The same cut leaves nothing of
  // "/tmp", and the root takes its place; the root itself stays where it is.
  const struct {
    std::string from;
    std::string to;
  } cases[] = {
      {"/root/SUB", "/root"},
      {"/tmp", "/"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    disk.ChangeDir(c.from);
    Program program(disk);
    program.k.ReadFileList(false);
    // ChangeDirectory acts on the selected entry, and with Top at 1 this row selects entry 2.
    program.k.Browser.Cursor.Row = 2;
    // The memory disk lists no ".." at the root, as DOS does; Linux lists one there, and it is
    // that entry which is chosen here.
    if (c.from == "/") program.k.Browser.FileList[2] = {"..", "<DIR>", ".."};
    ASSERT_EQ(program.k.Browser.FileList[2].FileName, "..");
    program.k.ChangeDirectory();
    EXPECT_EQ(disk.CurrentDir(), c.to) << c.from;
  }
}

// The browser's directory removed from outside: "." lists the ways out again, and ".." goes to
// the parent of the path the browser was in, not to the root.
TEST(FileBrowserPane, ARemovedDirectoryCanBeLeftForItsParent) {
  Browsing browsing("/root/GONE", 1);
  GameDisk& disk = browsing.game;
  MakeFile(disk, "/root/STAYS.RAW", 3);
  Program& program = browsing.program;
  program.keys.Extended(kDown);
  EXPECT_THROW(program.k.Run(), testing_support::KeysExhausted);  // on ".."
  ASSERT_EQ(program.k.Browser.Cursor.Row, 2);
  // Removed only after it was listed, while the program still has it as the browser's directory.
  disk.RemoveTree("/root/GONE");

  program.keys.Extended(kUp);
  program.keys.Press(platform::kKeyEnter);  // "." reads the listing again
  EXPECT_THROW(program.k.FileBrowserPane(), testing_support::KeysExhausted);
  ASSERT_EQ(program.k.Browser.FileCount, 2);
  EXPECT_EQ(program.k.Browser.FileList[1].FileName, ".");
  EXPECT_EQ(program.k.Browser.FileList[2].FileName, "..");
  EXPECT_TRUE(Painted(program.screen, 45, 4, " ..            <DIR>", 7, 0));
  // The path is still known although the directory is gone, and the parent can be cut from it.
  EXPECT_EQ(program.k.SelectedFilePath(), "/root/GONE/.");

  // Enter on "." left the cursor on row 1, so a single Down reaches "..".
  program.keys.Extended(kDown);
  program.keys.Press(platform::kKeyEnter);
  EXPECT_THROW(program.k.FileBrowserPane(), testing_support::KeysExhausted);
  EXPECT_EQ(disk.CurrentDir(), "/root");
  EXPECT_EQ(program.k.Browser.FileList[3].FileName, "STAYS.RAW");
}

TEST(ChangeDirectory, RefusedChangeIsARunTimeError) {
  GameDisk disk;
  disk.MakeDirectory("/root/GONE");
  disk.ChangeDir("/root");
  Program program(disk);
  program.k.ReadFileList(true);
  program.k.Browser.Cursor.Row = 3;
  ASSERT_EQ(program.k.Browser.FileList[3].FileName, "GONE");
  // The listing in memory still names GONE, so the change is attempted and it is the disk that
  // refuses it.
  disk.RemoveTree("/root/GONE");
  try {
    program.k.ChangeDirectory();
    ADD_FAILURE() << "the change went through";
  } catch (const platform::RuntimeError& error) {
    // Code 3 is the DOS error for a path not found.
    EXPECT_EQ(error.Code(), 3);
  }
}

}  // namespace
}  // namespace kelvane_test
