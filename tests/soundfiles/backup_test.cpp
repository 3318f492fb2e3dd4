// SPDX-License-Identifier: GPL-2.0-or-later
// The backup at the first start: ORIGDOOM.DAT (and ORIGDOOM.DAC for the commercial WAD) as exact
// copies of the sound regions, the questions and waits, and the ends of the program.
#include <gtest/gtest.h>

#include "dos_error.h"
#include "game_fixture.h"

namespace soundfiles_test {
namespace {

using kelvane::ProgramEnd;

// The start-up has written this line when BackupSounds is called.
void StartBackupLine(Game& game) { game.screen.Write("Checking for original sounds.."); }

int ProgramEndCode(Game& game) {
  try {
    game.k.BackupSounds();
  } catch (const ProgramEnd& end) {
    return end.Code;
  }
  return -1;
}

class BackupByKind : public ::testing::TestWithParam<WadKind> {};

TEST_P(BackupByKind, YesWritesExactCopiesOfTheRegions) {
  Game game(GetParam());
  const bool commercial = GetParam() == WadKind::kCommercial;
  StartBackupLine(game);
  game.keys.Type(commercial ? "y" : "Y");
  game.k.BackupSounds();

  const Bytes dat = game.Read(game.dir.path() / "ORIGDOOM.DAT");
  EXPECT_EQ(dat.size(), 499712u);
  EXPECT_TRUE(dat == Slice(game.Original(), game.k.SoundOffset, kelvane::kDatFileSize));
  std::vector<std::string> expected_rows = {
      "Checking for original sounds..",
      "Kelvane will first make a backup of all your original sounds.", "This is REQUIRED!",
      "You must have at least 700K free to do this. Proceed? [Y/N]:",
      "Creating ORIGDOOM.DAT...DONE!"};
  std::vector<int> expected_delays = {1000};
  if (commercial) {
    const Bytes dac = game.Read(game.dir.path() / "ORIGDOOM.DAC");
    EXPECT_EQ(dac.size(), 142336u);
    EXPECT_TRUE(dac == Slice(game.Original(), game.DacStart(), kelvane::kDacFileSize));
    expected_rows.insert(expected_rows.end(),
                         {"Since you have the COMMERCIAL version, there are 12 additional sounds.",
                          "These must also be saved. This is also REQUIRED!",
                          "The additional commercial files will have a .DAC extension.",
                          "Creating ORIGDOOM.DAC...DONE!"});
    expected_delays = {1000, 2500, 1000};
    EXPECT_EQ(game.Names(), (std::vector<std::string>{"ORIGDOOM.DAC", "ORIGDOOM.DAT", "doom.wad"}));
  } else {
    EXPECT_EQ(game.Names(), (std::vector<std::string>{"ORIGDOOM.DAT", "doom1.wad"}));
  }
  for (std::size_t i = 0; i < expected_rows.size(); ++i) {
    EXPECT_EQ(game.screen.RowText(static_cast<int>(i) + 1), expected_rows[i]) << "row " << i + 1;
  }
  EXPECT_EQ(game.screen.RowText(static_cast<int>(expected_rows.size()) + 1), "");
  EXPECT_EQ(game.screen.WhereX(), 1);
  EXPECT_EQ(game.screen.At(1, 2).Fg, 7);
  EXPECT_EQ(game.screen.At(1, 2).Bg, 0);
  EXPECT_EQ(game.clock.delays, expected_delays);
  // The key is read right behind the question.
  ASSERT_EQ(game.keys.at_key.size(), 1u);
  EXPECT_EQ(game.keys.at_key[0].WhereY(), 4);
  EXPECT_EQ(game.keys.at_key[0].WhereX(), 61);
  EXPECT_TRUE(game.Wad() == game.Original());
}

TEST_P(BackupByKind, ExistingBackupIsReportedWithoutAQuestion) {
  // Found under any case of its letters; ORIGDOOM.DAC is not looked for.
  for (const char* name : {"ORIGDOOM.DAT", "origdoom.dat", "OrigDoom.Dat"}) {
    Game game(GetParam());
    game.Write(game.dir.path() / name, {1, 2, 3});
    StartBackupLine(game);
    game.k.BackupSounds();  // a key read would throw KeysExhausted
    EXPECT_EQ(game.screen.RowText(1), "Checking for original sounds..ORIGDOOM.DAT exists.") << name;
    EXPECT_EQ(game.screen.WhereY(), 2);
    EXPECT_EQ(game.screen.WhereX(), 1);
    EXPECT_TRUE(game.clock.delays.empty());
    EXPECT_EQ(game.Read(game.dir.path() / name), (Bytes{1, 2, 3}));
    EXPECT_EQ(game.Names().size(), 2u) << name;
    EXPECT_TRUE(game.Wad() == game.Original());
  }
}

TEST_P(BackupByKind, DeclinedBackupHaltsAndWritesNothing) {
  Game game(GetParam());
  StartBackupLine(game);
  game.keys.Type("n");
  EXPECT_EQ(ProgramEndCode(game), 2);
  EXPECT_EQ(game.screen.RowText(4),
            "You must have at least 700K free to do this. Proceed? [Y/N]:Kelvane halted.");
  EXPECT_EQ(game.screen.WhereY(), 5);
  EXPECT_EQ(game.Names().size(), 1u);
  EXPECT_TRUE(game.Wad() == game.Original());
}

INSTANTIATE_TEST_SUITE_P(AllWads, BackupByKind, ::testing::ValuesIn(kAllKinds),
                         [](const auto& info) { return KindName(info.param); });

// Free space is checked before the answer; 700,000 bytes are enough.
TEST(BackupFreeSpace, DecidesBeforeTheKey) {
  struct Case {
    std::int32_t free;
    char key;
    int end_code;  // 0: the backup is made
  };
  const Case cases[] = {
      {700000, 'y', 0}, {699999, 'y', 1}, {699999, 'n', 1},     {700000, 'n', 2},
      {-1, 'y', 1},     {0, 'Y', 1},      {2147483647, 'y', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "free " << c.free << " key " << c.key);
    Game game(WadKind::kCommercial);
    game.dirs.free_space = c.free;
    StartBackupLine(game);
    game.keys.Press(static_cast<std::uint8_t>(c.key));
    if (c.end_code == 0) {
      game.k.BackupSounds();
      EXPECT_EQ(game.Names().size(), 3u);
      continue;
    }
    EXPECT_EQ(ProgramEndCode(game), c.end_code);
    if (c.end_code == 1) {
      EXPECT_EQ(game.screen.RowText(4),
                "You must have at least 700K free to do this. Proceed? [Y/N]:");
      EXPECT_EQ(game.screen.RowText(5),
                "Not enough space free! Please delete DOOM or something to get");
      EXPECT_EQ(game.screen.RowText(6), "more space free!");
      EXPECT_EQ(game.screen.WhereY(), 7);
    }
    EXPECT_EQ(game.Names().size(), 1u);
    EXPECT_TRUE(game.Wad() == game.Original());
  }
}

// Another KELVANE made the backup while this one waited for its answer, and went on to load
// other sounds into the WAD: its backup holds the original sounds and is kept, not made again
// of the sounds the WAD has now.
TEST(BackupMadeMeanwhile, IsKeptAndReported) {
  for (WadKind kind : {WadKind::kShareware099, WadKind::kCommercial}) {
    SCOPED_TRACE(KindName(kind));
    Game game(kind);
    Bytes loaded = game.Original();
    for (std::int64_t at = game.k.Sounds[1].Position + 1;
         at <= game.k.Sounds[1].Position + game.k.Sounds[1].Length; ++at) {
      loaded[static_cast<std::size_t>(at)] = 0x55;
    }
    game.keys.on_key = [&] {
      game.keys.on_key = nullptr;
      ASSERT_EQ(StartAgain(game, "y").end_code, -1);
      game.Write(game.wad_path, loaded);
    };
    StartBackupLine(game);
    game.keys.Type("y");
    game.k.BackupSounds();
    EXPECT_TRUE(game.Read(game.dir.path() / "ORIGDOOM.DAT") ==
                Slice(game.Original(), game.k.SoundOffset, kelvane::kDatFileSize));
    if (kind == WadKind::kCommercial) {
      EXPECT_TRUE(game.Read(game.dir.path() / "ORIGDOOM.DAC") ==
                  Slice(game.Original(), game.DacStart(), kelvane::kDacFileSize));
    }
    EXPECT_EQ(game.screen.RowText(5), "ORIGDOOM.DAT exists.");
    EXPECT_EQ(game.screen.RowText(6), "");
    EXPECT_TRUE(game.clock.delays.empty());
    EXPECT_TRUE(game.Wad() == loaded);
  }
}

// A read-only ORIGDOOM.DAT cannot be opened for writing, so it counts as missing; creating it
// then fails with access denied.
TEST(BackupReadOnly, CountsAsMissingAndCannotBeReplaced) {
  Game game(WadKind::kShareware110);
  const auto backup = game.dir.path() / "ORIGDOOM.DAT";
  game.Write(backup, {9, 9});
  game.MakeReadOnly(backup);
  StartBackupLine(game);
  game.keys.Type("y");
  try {
    game.k.BackupSounds();
    ADD_FAILURE() << "the backup went through";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Code(), 5);
  }
  EXPECT_EQ(game.screen.RowText(5), "Creating ORIGDOOM.DAT...");
  EXPECT_TRUE(game.Wad() == game.Original());
}

}  // namespace
}  // namespace soundfiles_test
