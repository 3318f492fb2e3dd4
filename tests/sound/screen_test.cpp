// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen as the start-up first paints it, for the shareware and the commercial WAD, the
// frames of both panes in both styles, and the rows of the sound list.
#include <optional>

#include "kelvane_harness.h"

namespace kelvane_test {
namespace {

const std::string kH(1, static_cast<char>(205));  // double horizontal line

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The program run on a game of `kind` up to its first key, browsing a directory that holds the
// file A.B of 123 bytes and the directory SUB.
class MainScreen : public testing::Test {
 protected:
  void Start(WadKind kind, std::vector<std::uint8_t> keys = {}) {
    WriteGame(game_, kind);
    MakeFile(game_, "/browse/A.B", 123);
    game_.MakeDirectory("/browse/SUB");
    game_.ChangeDir("/browse");
    program_.emplace(game_);
    for (const std::uint8_t key : keys) program_->keys.Press(key);
    program_->RunUntilKeysRunOut();
  }
  const platform::TextScreen& screen() const { return program_->screen; }
  const kelvane::Kelvane& k() const { return program_->k; }

  GameDisk game_;
  std::optional<Program> program_;
};

void ExpectStaticScreen(const platform::TextScreen& s) {
  EXPECT_TRUE(Painted(s, 34, 3, "USE", 9));
  EXPECT_TRUE(Painted(s, 32, 4, "<--", 4, 3));
  EXPECT_TRUE(Painted(s, 35, 4, "  ", 7, 0));
  EXPECT_TRUE(Painted(s, 37, 4, "-->", 4, 3));
  EXPECT_TRUE(Painted(s, 29, 5, "LEFT and RIGHT", 9));
  EXPECT_TRUE(Painted(s, 30, 6, " TO SWITCH", 9));
  EXPECT_TRUE(Painted(s, 30, 8, "UP and DOWN", 9));
  EXPECT_TRUE(Painted(s, 30, 9, " to Scroll", 9));
  EXPECT_TRUE(Painted(s, 31, 11, "K", 4));
  EXPECT_TRUE(Painted(s, 32, 11, "elvane", 12));
  EXPECT_TRUE(Painted(s, 38, 12, "v", 14));
  EXPECT_TRUE(Painted(s, 39, 12, "1", 15));
  EXPECT_TRUE(Painted(s, 40, 12, ".", 8));
  EXPECT_TRUE(Painted(s, 41, 12, "0", 7));

  EXPECT_EQ(Span(s, 1, 21, 29), "  [P]lay  [R]eplace  [Q]uit  ");
  EXPECT_EQ(s.RowText(22).substr(0, 35), "  [L]oad DOOM soundfile (.DAT/.DAC)");
  EXPECT_EQ(Span(s, 1, 23, 64), "  [S]ave DOOM soundfile (.DAT/.DAC)    [I]ncrease playback speed");
  EXPECT_EQ(s.RowText(24), std::string(39, ' ') + "[D]ecrease playback speed");
  for (const int column : {3, 11, 22}) {
    EXPECT_TRUE(Painted(s, column, 21, "[", 3));
    EXPECT_TRUE(Painted(s, column + 2, 21, "]", 3));
  }
  EXPECT_TRUE(Painted(s, 4, 21, "P", 4));
  EXPECT_TRUE(Painted(s, 6, 21, "lay  ", 14));
  EXPECT_TRUE(Painted(s, 12, 21, "R", 4));
  EXPECT_TRUE(Painted(s, 23, 21, "Q", 4));
  EXPECT_TRUE(Painted(s, 25, 21, "uit  ", 14));
  EXPECT_TRUE(Painted(s, 4, 22, "L", 4));
  EXPECT_TRUE(Painted(s, 6, 23, "ave DOOM soundfile (.DAT/.DAC)", 14));
  EXPECT_TRUE(Painted(s, 40, 24, "[", 3));
  EXPECT_TRUE(Painted(s, 41, 24, "D", 4));
  EXPECT_TRUE(Painted(s, 43, 24, "ecrease playback speed", 14));
}

// The sound list frame active (light blue, "Sound" light green, "Length" cyan) and the file
// browser frame dark grey, or the other way round.
void ExpectFrames(const platform::TextScreen& s, bool sound_active) {
  const int frame = sound_active ? 9 : 8;
  EXPECT_TRUE(Painted(s, 1, 2, Repeat(kH, 3), frame));
  EXPECT_TRUE(Painted(s, 4, 2, "Sound", sound_active ? 10 : 8));
  EXPECT_TRUE(Painted(s, 9, 2, Repeat(kH, 11), frame));
  EXPECT_TRUE(Painted(s, 20, 2, "Length", sound_active ? 3 : 8));
  EXPECT_TRUE(Painted(s, 26, 2, Repeat(kH, 2) + "\xBB", frame));
  for (int row = 3; row <= 17; ++row) EXPECT_TRUE(Painted(s, 28, row, "\xBA", frame));
  EXPECT_TRUE(Painted(s, 1, 18, Repeat(kH, 27) + "\xBC", frame));

  const int file = sound_active ? 8 : 9;
  EXPECT_TRUE(Painted(s, 44, 2, "\xC9" + Repeat(kH, 27), file));
  EXPECT_TRUE(Painted(s, 72, 2, " ", 7));  // no right edge
  for (int row = 3; row <= 17; ++row) EXPECT_TRUE(Painted(s, 44, row, "\xBA", file));
  EXPECT_TRUE(Painted(s, 44, 18, "\xC8" + Repeat(kH, 27), file));
}

// The row text of a sound as the list shows it.
std::string SoundRow(const kelvane::SoundEntry& sound, int index) {
  std::string row = " " + sound.Name + std::string(20 - sound.Name.size(), ' ');
  const std::string length = std::to_string(sound.Length);
  if (length.size() == 4) row += ' ';
  return row + length + (index == 1 ? " " : "");
}

TEST_F(MainScreen, SharewareFirstScreen) {
  Start(WadKind::kShareware110);
  const platform::TextScreen& s = screen();
  ExpectStaticScreen(s);
  ExpectFrames(s, true);
  EXPECT_EQ(s.RowText(25), "");
  EXPECT_EQ(s.RowText(1), "");

  for (int i = 1; i <= 15; ++i) {
    const std::string row = SoundRow(k().Sounds[i], i);
    EXPECT_TRUE(Painted(s, 1, i + 2, row, i == 1 ? 14 : 7, i == 1 ? 4 : 0)) << "sound " << i;
  }
  EXPECT_EQ(k().Sounds[1].Name, "Pistol");
  EXPECT_EQ(s.At(28, 3).Char, 186);  // the highlight on sound 1 stops before the frame

  EXPECT_TRUE(Painted(s, 45, 3, " .             <DIR>    ", 14, 1));
  EXPECT_TRUE(Painted(s, 45, 4, " ..            <DIR>    ", 7, 0));
  EXPECT_TRUE(Painted(s, 45, 5, " A.B           123      ", 7, 0));
  EXPECT_TRUE(Painted(s, 45, 6, " SUB           <DIR>    ", 7, 0));
  EXPECT_TRUE(Painted(s, 45, 7, "   ", 7, 0));
  EXPECT_EQ(Span(s, 45, 17, 26), std::string(26, ' '));

  EXPECT_TRUE(Painted(s, 32, 18, "Speed:", 13));
  EXPECT_TRUE(Painted(s, 38, 18, "50 ", 6));
  EXPECT_TRUE(Painted(s, 37, 21, "You cannot replace a sound with a DIRECTORY.", 9));
  EXPECT_EQ(s.RowText(22).size(), 35u);  // nothing beyond the legend
}

TEST_F(MainScreen, CommercialFirstScreenHasTheStarLegend) {
  Start(WadKind::kCommercial);
  const platform::TextScreen& s = screen();
  ExpectStaticScreen(s);
  ExpectFrames(s, true);
  EXPECT_EQ(s.RowText(25), "  * Commercial version of DOOM sounds.");
  EXPECT_TRUE(Painted(s, 3, 25, "* ", 5));
  EXPECT_TRUE(Painted(s, 5, 25, "Commercial version of DOOM sounds.", 7));
  EXPECT_TRUE(Painted(s, 1, 3, SoundRow(k().Sounds[1], 1), 14, 4));
}

TEST_F(MainScreen, SwitchingPanesRepaintsOnlyTheFrames) {
  Start(WadKind::kShareware110, {0, testing_support::kRight});
  ExpectFrames(screen(), false);
  EXPECT_TRUE(Painted(screen(), 1, 3, SoundRow(k().Sounds[1], 1), 14, 4));
  EXPECT_TRUE(Painted(screen(), 45, 3, " .             <DIR>    ", 14, 1));
  EXPECT_EQ(k().ActivePane, kelvane::Pane::FileBrowser);
}

TEST_F(MainScreen, BackToTheSoundListMakesItActiveAgain) {
  Start(WadKind::kShareware110, {0, testing_support::kRight, 0, testing_support::kLeft});
  ExpectFrames(screen(), true);
  EXPECT_EQ(k().ActivePane, kelvane::Pane::SoundList);
}

TEST_F(MainScreen, QuitClearsTheScreenAndEndsWithCode0) {
  WriteGame(game_, WadKind::kShareware110);
  game_.MakeDirectory("/browse");
  game_.ChangeDir("/browse");
  Program program(game_);
  program.keys.Type("q");
  EXPECT_EQ(program.k.Run(), 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(program.screen.RowText(row), "") << row;
}

// The rows of the sound list on their own: lengths of three, four and five digits, a name of
// the full 20 columns, and the highlight on sound 1 and on another sound.
TEST(SoundRows, LengthColumnsAndHighlight) {
  GameDisk game;
  Program program(game);
  kelvane::Kelvane& k = program.k;
  k.InitSoundNames();
  k.Sounds.SoundCount = 49;
  k.Sounds[1].Length = 4608;
  k.Sounds[2].Length = 512;
  k.Sounds[3].Length = 39936;
  k.Sounds[4].Name = "Twenty characters 20";
  k.Sounds[4].Length = 65280;
  k.Sounds.Cursor.Row = 1;
  k.DrawSoundRows();
  const platform::TextScreen& s = program.screen;
  EXPECT_TRUE(Painted(s, 1, 3, " Pistol               4608 ", 14, 4));
  EXPECT_TRUE(Painted(s, 1, 4, " Shotgun             512", 7, 0));
  EXPECT_TRUE(Painted(s, 1, 5, " Reload              39936", 7, 0));
  EXPECT_TRUE(Painted(s, 1, 6, " Twenty characters 2065280", 7, 0));

  k.Sounds.Cursor.Row = 2;
  k.DrawSoundRows();
  EXPECT_TRUE(Painted(s, 1, 3, " Pistol               4608 ", 7, 0));  // the longer bar is gone
  EXPECT_TRUE(Painted(s, 1, 4, " Shotgun             512", 14, 4));
  EXPECT_TRUE(Painted(s, 25, 4, "  ", 7, 0));  // a three-digit length ends in column 24

  k.Sounds.Cursor.Top = 2;
  k.Sounds.Cursor.Row = 15;
  k.DrawSoundRows();
  EXPECT_TRUE(Painted(s, 1, 3, " Shotgun             512", 7, 0));
  EXPECT_EQ(s.RowText(17), " Structure Movement  0");
  EXPECT_EQ(s.At(1, 17).Bg, 4);
}

}  // namespace
}  // namespace kelvane_test
