// SPDX-License-Identifier: GPL-2.0-or-later
// The load and replace commands through the file browser's selection: the path is the current
// directory, "/" and the selected entry's whole file name.
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace soundfiles_test {
namespace {

// Lists `names` in the browser, with the cursor on the entry `selected` (counted from 1).
void ListFiles(Game& game, const std::vector<std::string>& names, int selected) {
  game.k.Browser.FileCount = static_cast<int>(names.size());
  for (int i = 1; i <= game.k.Browser.FileCount; ++i) {
    const std::string& name = names[i - 1];
    // The first field is the name cut or blank-padded to exactly 12 characters: "a.dac" gets 7
    // blanks. The min keeps the unsigned subtraction from wrapping for names longer than 12. The
    // last field holds the uncut name, the one the path needs.
    game.k.Browser.FileList[i] = {
        name.substr(0, 12) + std::string(12 - std::min<std::size_t>(12, name.size()), ' '),
        "     1000", name};
  }
  game.k.Browser.Cursor.Top = 1;
  game.k.Browser.Cursor.Row = selected;
}

TEST(SelectedPath, ReplaceTakesTheFileFromTheBrowsersDirectory) {
  Game game(WadKind::kShareware110);
  const auto sounds = game.dir.path() / "sounds";
  game.MakeDirectory(sounds);
  const Bytes file = Pattern(4000, 1);
  game.Write(sounds / "BANG.RAW", file);
  // The path starts from the current directory, so this must come before ReplaceSound; the WAD
  // lies one level up and is still the one written.
  game.ChangeDir(sounds);
  ListFiles(game, {"..", "BANG.RAW"}, 2);
  game.k.Sounds.CurrentSound = 1;
  game.keys.Type("y");
  game.k.ReplaceSound();

  ASSERT_EQ(game.keys.at_key.size(), 1u);
  const std::string prompt = "Replace Pistol with " + sounds.string() + "/BANG.RAW? [Y/N]:";
  EXPECT_EQ(Span(game.keys.at_key[0], 5, 19, static_cast<int>(prompt.size())), prompt);
  Bytes expected = game.Original();
  // The samples begin one byte after Position; the sum is made in 64 bits.
  const std::int64_t first = std::int64_t{game.k.Sounds[1].Position} + 1;
  for (std::int64_t i = 0; i < game.k.Sounds[1].Length; ++i) {
    // Bytes 0 to 3999 come from the file; from 4000 up to Length the sound is filled with silence.
    expected[first + i] = i < 4000 ? file[i] : 128;
  }
  EXPECT_TRUE(game.Wad() == expected);
}

TEST(SelectedPath, LoadTakesTheSoundfileFromTheBrowsersDirectory) {
  Game game(WadKind::kCommercial);
  const auto saved = game.dir.path() / "saved";
  game.MakeDirectory(saved);
  const Bytes file = WithNewSamples(game, game.DacStart(), 5000, 2);
  game.Write(saved / "a.dac", file);
  game.ChangeDir(saved);
  // ".." takes entry 1, so the soundfile is entry 2. Its lower-case name must reach the prompt
  // unchanged.
  ListFiles(game, {"..", "a.dac"}, 2);
  game.keys.Type("y");
  game.k.LoadSoundfile();

  ASSERT_EQ(game.keys.at_key.size(), 1u);
  const std::string prompt = "Load Soundfile " + saved.string() + "/a.dac [Y/N]:";
  EXPECT_EQ(Span(game.keys.at_key[0], 10, 20, static_cast<int>(prompt.size())), prompt);
  Bytes expected = game.Original();
  // A .DAC shorter than the region is written whole, so just 5,000 bytes from DacStart differ.
  std::copy(file.begin(), file.end(), expected.begin() + game.DacStart());
  EXPECT_TRUE(game.Wad() == expected);
}

}  // namespace
}  // namespace soundfiles_test
