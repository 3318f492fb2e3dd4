// SPDX-License-Identifier: GPL-2.0-or-later
// The sound editor in a real terminal on what Linux has and DOS had not: paths far longer than
// a screen row in the questions, UTF-8 and control characters in names, a directory that can be
// entered but not listed, and the browser's directory removed from outside.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_dir.h"
#include "kelvane_wad.h"
#include "temp_dir.h"
#include "tmux_session.h"
#include "wad_builder.h"

namespace {

namespace fs = std::filesystem;
using e2e::Game;
using e2e::FromColumn;
using e2e::TmuxSession;
using wadtools::WadKind;

// The main screen is painted from the top down; its last row holds this.
constexpr const char* kMainScreen = "[D]ecrease playback speed";
constexpr const char* kCut = "\u00BB";  // the cut mark as the terminal shows it

// The number of characters of UTF-8 `text`.
std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::vector<std::string> RowsBelow(TmuxSession& tmux) {
  std::vector<std::string> rows;
  for (int row = 21; row <= 25; ++row) rows.push_back(tmux.Row(row));
  return rows;
}

// A directory inside `base` whose path, with "/" and a file name of `name_length` characters
// behind it, is `length` characters long; made of components of at most 100 characters.
fs::path DirectoryForPathLength(const fs::path& base, std::size_t length, std::size_t name_length) {
  fs::path dir = base;
  std::size_t missing = length - name_length - 1 - dir.string().size();
  char letter = 'a';
  while (missing > 0) {
    // Each component costs its "/" too; never leave a remainder of 1, which only a "/" could fill.
    std::size_t take = std::min<std::size_t>(100, missing - 1);
    if (missing - 1 - take == 1) --take;
    dir /= std::string(take, letter++);
    missing -= take + 1;
  }
  fs::create_directories(dir);
  return dir;
}

// Fault: the replace and load questions were written whole and erased with fewer blanks than
// they took, so a long path left pieces on row 20 and wrapped onto the key legend for good.
TEST(LongPaths, TheQuestionsKeepToTheirRowsAndLeaveTheLegend) {
  for (const std::size_t length : {70u, 250u}) {
    SCOPED_TRACE(std::to_string(length) + " characters");
    Game game(WadKind::kShareware110, /*backed_up=*/true);
    const fs::path dir = DirectoryForPathLength(fs::canonical(game.dir.path()), length, 8);
    wadtools::WriteFileBytes(dir / "BANG.RAW", wadtools::Bytes(100, 0x80));
    wadtools::WriteFileBytes(dir / "MINE.DAT", wadtools::Bytes(100000, 0x80));
    const std::string bang = (dir / "BANG.RAW").string();
    const std::string mine = (dir / "MINE.DAT").string();
    ASSERT_EQ(bang.size(), length);
    ASSERT_EQ(mine.size(), length);

    TmuxSession tmux;
    tmux.Start({(game.dir.path() / "kelvane").string()}, dir);
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    tmux.Keys({"Right", "Down", "Down"});  // ".", "..", then BANG.RAW
    ASSERT_TRUE(tmux.WaitFor("You can replace this file."));
    std::vector<std::string> below = RowsBelow(tmux);

    tmux.Keys({"r"});
    ASSERT_TRUE(tmux.WaitFor("? [Y/N]:"));
    // Columns 5 to 79: the question's fixed texts leave 47 for the path.
    const std::string replace =
        std::string("Replace Pistol with ") + kCut + bang.substr(length - 46) + "? [Y/N]:";
    EXPECT_EQ(tmux.Row(19), "    " + replace);
    EXPECT_EQ(Characters(tmux.Row(19)), 79u);
    EXPECT_EQ(tmux.Format("#{cursor_x},#{cursor_y}"), "79,18") << "behind the question";
    EXPECT_EQ(tmux.Row(20), "");
    EXPECT_EQ(RowsBelow(tmux), below);
    tmux.Keys({"n"});
    ASSERT_TRUE(tmux.WaitForGone("? [Y/N]:"));
    EXPECT_EQ(tmux.Row(19), "");
    EXPECT_EQ(tmux.Row(20), "");
    EXPECT_EQ(RowsBelow(tmux), below);

    tmux.Keys({"Down"});  // MINE.DAT, longer than any sound
    ASSERT_TRUE(tmux.WaitFor("it will be cut off by"));
    below = RowsBelow(tmux);
    tmux.Keys({"l"});
    ASSERT_TRUE(tmux.WaitFor(" [Y/N]:"));
    // Columns 10 to 79: 48 for the path.
    const std::string load =
        std::string("Load Soundfile ") + kCut + mine.substr(length - 47) + " [Y/N]:";
    EXPECT_EQ(tmux.Row(20), std::string(9, ' ') + load);
    EXPECT_EQ(tmux.Format("#{cursor_x},#{cursor_y}"), "79,19");
    EXPECT_EQ(tmux.Row(19), "");
    EXPECT_EQ(RowsBelow(tmux), below);
    tmux.Keys({"n"});
    ASSERT_TRUE(tmux.WaitForGone(" [Y/N]:"));
    EXPECT_EQ(tmux.Row(20), "");
    EXPECT_EQ(RowsBelow(tmux), below);

    tmux.Keys({"q"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
  }
}

// The save question's typed name stays on row 20 however long it gets.
TEST(LongPaths, ATypedNameKeepsToRow20) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  TmuxSession tmux;
  tmux.Start({(game.dir.path() / "kelvane").string()}, game.dir.path());
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  const std::vector<std::string> below = RowsBelow(tmux);
  tmux.Keys({"s"});
  ASSERT_TRUE(tmux.WaitFor("Enter Sound filename(.DAT/.DAC):"));
  const std::string name = std::string(200, 'n') + std::string(51, 'e') + ".txt";
  tmux.Type(name);
  // Columns 42 to 79 take the end of the 255 characters.
  const std::string echo = kCut + std::string(33, 'e') + ".txt";
  ASSERT_TRUE(tmux.WaitFor("(.DAT/.DAC):" + echo));
  EXPECT_EQ(tmux.Row(20), std::string(9, ' ') + "Enter Sound filename(.DAT/.DAC):" + echo);
  EXPECT_EQ(tmux.Format("#{cursor_x},#{cursor_y}"), "79,19");
  EXPECT_EQ(RowsBelow(tmux), below);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("Enter Sound filename"));
  EXPECT_EQ(tmux.Row(20), "");
  EXPECT_EQ(RowsBelow(tmux), below);
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
}

// Names are UTF-8: the browser shows their characters, a control character as a mark, and cuts
// a long name at 12 characters; a name typed into the save question is written in UTF-8.
TEST(Utf8Names, AreShownByTheirCharactersAndTypedNamesWrittenAsUtf8) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  const fs::path browse = game.dir.path() / "browse";
  fs::create_directory(browse);
  const struct {
    std::string file_name;
    std::string shown;  // as the terminal shows it, trailing blanks removed
  } names[] = {
      // In the order of the listing: by the names' bytes.
      {"caf\u00E9.raw", "caf\u00E9.raw"},
      {"two\nrows", "two?rows"},
      {std::string(251, 'x') + ".raw", std::string(11, 'x') + kCut},
      {"\u00E9t\u00E9 \u2550\u00B1.wav", "\u00E9t\u00E9 \u2550\u00B1.wav"},
      {Repeat("\u00E9", 13), Repeat("\u00E9", 11) + kCut},
      {"\u65E5\u672C\u8A9E.wav", "???.wav"},
      {"\xFF\xFE.raw", "??.raw"},
  };
  for (const auto& n : names) wadtools::WriteFileBytes(browse / n.file_name, wadtools::Bytes(9, 1));

  TmuxSession tmux;
  tmux.Start({(game.dir.path() / "kelvane").string()}, browse);
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  int row = 5;  // after "." and ".."
  for (const auto& n : names) {
    SCOPED_TRACE(n.shown);
    const std::string cells = FromColumn(tmux.Row(row), 46);
    EXPECT_EQ(cells.substr(0, n.shown.size()), n.shown);
    // The name takes its 12 columns: the size follows in column 60, the frame is whole.
    EXPECT_EQ(FromColumn(tmux.Row(row), 60), "9") << tmux.Screen();
    EXPECT_EQ(FromColumn(tmux.Row(row), 44).substr(0, 3), "\u2551") << "the frame at column 44";
    ++row;
  }
  EXPECT_EQ(FromColumn(tmux.Row(row), 44), "\u2551") << "the row after the last name is empty";
  EXPECT_NE(tmux.Row(21).find("[P]lay  [R]eplace  [Q]uit"), std::string::npos);

  const struct {
    std::string typed;
    std::string file_name;
  } saves[] = {
      {"\u00E9t\u00E9.dat", "\u00E9T\u00E9.DAT"},
      {"caf\u00E9 \u00A3\u00DF.dat", "CAF\u00E9 \u00A3\u00DF.DAT"},
      {std::string(251, 'a') + ".dat", std::string(251, 'A') + ".DAT"},
  };
  const std::size_t offset = wadtools::SoundOffsetOf(WadKind::kShareware110);
  const wadtools::Bytes region = wadtools::Slice(game.wad, offset, e2e::kDatSize);
  for (const auto& s : saves) {
    SCOPED_TRACE(s.file_name);
    tmux.Keys({"s"});
    ASSERT_TRUE(tmux.WaitFor("Enter Sound filename(.DAT/.DAC):"));
    tmux.Type(s.typed);
    const std::string echo = Characters(s.typed) <= 38 ? s.typed : kCut + s.typed.substr(218);
    ASSERT_TRUE(tmux.WaitFor("(.DAT/.DAC):" + echo));
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForGone("Enter Sound filename"));
    ASSERT_TRUE(fs::exists(game.dir.path() / s.file_name));
    EXPECT_TRUE(wadtools::ReadFileBytes(game.dir.path() / s.file_name) == region);
  }
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
}

// The program as a user without root's rights starts it: root reads every directory, so the
// run as root gives them up first. The game directory then belongs to that user, and the
// program is a copy in it, so that no directory above has to let the user through.
struct OrdinaryUser {
  static constexpr uid_t kNobody = 65534;
  explicit OrdinaryUser(const Game& game) {
    const fs::path program = game.dir.path() / "kelvane";
    fs::remove(program);
    fs::copy_file(e2e::kKelvane, program);
    command = {program.string()};
    if (::geteuid() != 0) return;
    for (const auto& entry : fs::recursive_directory_iterator(game.dir.path())) {
      EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
    EXPECT_EQ(::chown(game.dir.path().c_str(), kNobody, kNobody), 0);
    command.insert(command.begin(),
                   {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  std::vector<std::string> command;
};

// Fault: a directory with execute but no read permission listed nothing, not even "..", and the
// only way out was to quit.
TEST(Directories, OneThatCannotBeListedStillShowsTheWayBack) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  const fs::path locked = game.dir.path() / "LOCKED";
  fs::create_directory(locked);
  wadtools::WriteFileBytes(locked / "SECRET.RAW", wadtools::Bytes(5, 1));
  OrdinaryUser user(game);
  ASSERT_EQ(::chmod(locked.c_str(), 0311), 0);

  TmuxSession tmux;
  tmux.Start(user.command, game.dir.path());
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  // ".", "..", DOOM1.WAD, LOCKED
  tmux.Keys({"Right", "Down", "Down", "Down"});
  ASSERT_EQ(FromColumn(tmux.Row(6), 46).substr(0, 6), "LOCKED") << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("DOOM1.WAD"));
  EXPECT_EQ(FromColumn(tmux.Row(3), 45), " .             <DIR>");
  EXPECT_EQ(FromColumn(tmux.Row(4), 45), " ..            <DIR>");
  EXPECT_EQ(FromColumn(tmux.Row(5), 44), "\u2551") << "nothing else is listed";
  tmux.Keys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("DOOM1.WAD"));
  EXPECT_EQ(FromColumn(tmux.Row(6), 46).substr(0, 6), "LOCKED") << "back in the game's directory";
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
}

// Fault: after the browser's directory was removed from outside, ".." went to the root.
TEST(Directories, ARemovedOneIsLeftForTheParentOfItsPath) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  fs::create_directory(game.dir.path() / "SUB");
  wadtools::WriteFileBytes(game.dir.path() / "SUB" / "INSIDE.RAW", wadtools::Bytes(5, 1));
  TmuxSession tmux;
  tmux.Start({(game.dir.path() / "kelvane").string()}, game.dir.path());
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  // ".", "..", DOOM1.WAD, ORIGDOOM.DAT, SUB
  tmux.Keys({"Right", "Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("INSIDE.RAW"));
  fs::remove_all(game.dir.path() / "SUB");
  tmux.Keys({"Enter"});  // on ".": the listing is read again
  ASSERT_TRUE(tmux.WaitForGone("INSIDE.RAW"));
  EXPECT_EQ(FromColumn(tmux.Row(3), 45), " .             <DIR>");
  EXPECT_EQ(FromColumn(tmux.Row(4), 45), " ..            <DIR>");
  tmux.Keys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("ORIGDOOM.DAT"));
  EXPECT_NE(FromColumn(tmux.Row(5), 46).find("DOOM1.WAD"), std::string::npos) << tmux.Screen();
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(wadtools::ReadFileBytes(game.wad_path), game.wad);
}

}  // namespace
