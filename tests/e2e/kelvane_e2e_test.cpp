// SPDX-License-Identifier: GPL-2.0-or-later
// The sound editor in a real terminal: the binary, started as a user starts it, in a game
// directory built in a scratch folder.
#include <filesystem>
#include <string>

#include "game_dir.h"
#include "kelvane_wad.h"
#include "temp_dir.h"
#include "tmux_session.h"
#include "wad_builder.h"

namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;
using testing_support::TempDir;

using e2e::Game;
using e2e::kKelvane;
using e2e::kMainScreen;


// With no WAD in either place the program ends by itself with status 0, and its message must still
// be on the screen. Equal modes before and after show that the terminal was left as it was found.
TEST(KelvaneStart, WithoutAWadTheMessageStaysReadableAfterTheEnd) {
  // No WAD next to the program nor in the current directory.
  TempDir program_dir, cwd;
  // The program is started through this link, so the scratch folder counts as its directory, not
  // the one that holds the real binary.
  fs::create_symlink(kKelvane, program_dir.path() / "kelvane");
  TmuxSession tmux;
  tmux.Start({(program_dir.path() / "kelvane").string()}, cwd.path());
  ASSERT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(tmux.Row(1), "DOOM1.WAD or DOOM.WAD file not found.") << tmux.Screen();
  EXPECT_EQ(tmux.Row(2), "You must run this from your DOOM directory!");
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
}

TEST(KelvaneStart, AProgramWithoutAWadBesideItTakesTheCurrentDirectorysGame) {
  // The program's directory holds no WAD: the current directory is the game directory, for the
  // WAD and the backup alike.
  TempDir program_dir, cwd;
  fs::create_symlink(kKelvane, program_dir.path() / "kelvane");
  const wadtools::Bytes wad = testing_support::GameWad(wadtools::WadKind::kShareware110).bytes;
  wadtools::WriteFileBytes(cwd.path() / "DOOM1.WAD", wad);
  TmuxSession tmux;
  tmux.Start({(program_dir.path() / "kelvane").string()}, cwd.path());
  // The question comes up because no ORIGDOOM.DAT exists yet; tests that start with a backup go
  // straight to the main screen.
  ASSERT_TRUE(tmux.WaitFor("Proceed? [Y/N]:"));
  EXPECT_EQ(tmux.Row(2), "Checking .WAD type-Shareware version 1.10 detected.");
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  tmux.Keys({"q"});
  ASSERT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(fs::file_size(cwd.path() / "ORIGDOOM.DAT"), 499712u);
  // The backup has to follow the WAD into the current directory, so none may appear beside the
  // program.
  EXPECT_FALSE(fs::exists(program_dir.path() / "ORIGDOOM.DAT"));
  // Answering the question and quitting must leave the WAD byte for byte as it was written.
  EXPECT_EQ(wadtools::ReadFileBytes(cwd.path() / "DOOM1.WAD"), wad);
}

TEST(KelvaneStart, ShowsTheStartUpLinesAndMakesTheBackup) {
  Game game(wadtools::WadKind::kShareware110, /*backed_up=*/false);
  TmuxSession tmux;
  tmux.Start({(game.dir.path() / "kelvane").string()}, game.dir.path());
  ASSERT_TRUE(tmux.WaitFor("Proceed? [Y/N]:"));
  // The title has 12 characters, so 34 spaces before it centre it on an 80-column row: (80 - 12) /
  // 2 = 34.
  EXPECT_EQ(tmux.Row(1), std::string(34, ' ') + "Kelvane v1.0");
  EXPECT_EQ(tmux.Row(2), "Checking .WAD type-Shareware version 1.10 detected.");
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  EXPECT_TRUE(fs::exists(game.dir.path() / "ORIGDOOM.DAT"));
  tmux.Keys({"q"});
  ASSERT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
}

TEST(KelvaneMainScreen, MovesWithTheArrowsAndQuitsWithAClearedScreen) {
  Game game(wadtools::WadKind::kShareware110, /*backed_up=*/true);
  TmuxSession tmux;
  tmux.Start({(game.dir.path() / "kelvane").string()}, game.dir.path());
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  EXPECT_NE(tmux.Row(3).find(" Pistol"), std::string::npos) << tmux.Screen();
  EXPECT_NE(tmux.Row(21).find("[P]lay  [R]eplace  [Q]uit"), std::string::npos);
  EXPECT_NE(tmux.Row(2).find("═Sound═"), std::string::npos) << "box drawing in UTF-8";
  // Fifteen times Down: the highlight passes the last row and the list scrolls by one sound.
  for (int i = 0; i < 15; ++i) tmux.Keys({"Down"});
  // This wait lets the program work through the key presses first; the row check below reads the
  // screen once and does not retry.
  ASSERT_TRUE(tmux.WaitFor("Structure Movement"));
  // Fourteen presses bring the highlight to the fifteenth and last row. The fifteenth press
  // scrolls the list, so the first row changes from Pistol to Shotgun.
  EXPECT_NE(tmux.Row(3).find(" Shotgun"), std::string::npos) << tmux.Screen();
  tmux.Keys({"q"});
  ASSERT_EQ(tmux.WaitForExit(), 0);
  // Nothing but newlines may be left, which means that every row is blank after the program ends.
  EXPECT_EQ(tmux.Screen().find_first_not_of('\n'), std::string::npos) << tmux.Screen();
  EXPECT_EQ(tmux.ModesAfter(), tmux.ModesBefore());
  EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
}

TEST(KelvaneStart, FindsTheWadNextToTheProgramFromAnotherDirectory) {
  Game game(wadtools::WadKind::kShareware110, /*backed_up=*/true);
  TempDir elsewhere;
  // The marker lies only in this directory, so seeing it in the browser proves that the browser
  // lists the current directory while the WAD comes from the program's.
  wadtools::WriteFileBytes(elsewhere.path() / "MARKER.TXT", wadtools::Bytes(7, 'x'));
  struct Case {
    const char* how;
    std::vector<std::string> command;
    std::vector<std::string> env;
  };
  // In the first case the command itself names the directory. In the second it is a bare name, and
  // the directory can only be found through PATH.
  const Case cases[] = {
      {"through a path", {(game.dir.path() / "kelvane").string()}, {}},
      {"through PATH", {"kelvane"}, {"PATH=" + game.dir.path().string() + ":/usr/bin:/bin"}},
  };
  // Both cases share one game directory, which works because each run must leave the WAD
  // unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TmuxSession tmux;
    tmux.Start(c.command, elsewhere.path(), c.env);
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    EXPECT_TRUE(tmux.WaitFor("MARKER.TXT")) << "the browser lists the current directory";
    tmux.Keys({"q"});
    ASSERT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
  }
}

TEST(KelvaneStart, RefusesAnUnknownShareWareSizeReadably) {
  TempDir dir;
  fs::create_symlink(kKelvane, dir.path() / "kelvane");
  wadtools::Bytes wad = testing_support::GameWad(wadtools::WadKind::kShareware110).bytes;
  // One extra byte changes the size and nothing else, so the refusal depends on the size even
  // though the contents are those of version 1.10.
  wad.push_back(0);
  wadtools::WriteFileBytes(dir.path() / "DOOM1.WAD", wad);
  TmuxSession tmux;
  tmux.Start({(dir.path() / "kelvane").string()}, dir.path());
  // Waiting for the end first means the message is looked for on the screen the program leaves
  // behind. A refusal also ends with status 0.
  ASSERT_EQ(tmux.WaitForExit(), 0);
  // The spelling is the program's own, and the match is literal.
  EXPECT_TRUE(tmux.WaitFor("Incompatable version of DOOM. Read KELVANE.DOC!"));
  EXPECT_EQ(wadtools::ReadFileBytes(dir.path() / "DOOM1.WAD"), wad);
}

}  // namespace
