// SPDX-License-Identifier: GPL-2.0-or-later
// Every soundfile takes its name only when it is complete. A write that fails as on a full disk
// ends the program with 101 and leaves the name as it was, without a temporary file; the backup
// names ORIGDOOM.DAT after ORIGDOOM.DAC, so a start that finds ORIGDOOM.DAT has the whole backup
// and one that does not asks again; a temporary file that a killed write left behind is taken
// over by the next write of that name; the free space is that of the program's directory.
#include <gtest/gtest.h>

#include <functional>

#include "dos_error.h"
#include "game_fixture.h"

namespace soundfiles_test {
namespace {

int RuntimeErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::RuntimeError& error) {
    return error.Code();
  }
  return 0;
}

std::string WadName(WadKind kind) {
  return kind == WadKind::kCommercial ? "doom.wad" : "doom1.wad";
}

// The soundfiles of a whole backup, as the WAD's regions are.
void ExpectWholeBackup(const Game& game) {
  EXPECT_TRUE(game.Read(game.dir.path() / "ORIGDOOM.DAT") ==
              Slice(game.Original(), game.k.SoundOffset, kelvane::kDatFileSize));
  if (game.kind == WadKind::kCommercial) {
    EXPECT_TRUE(game.Read(game.dir.path() / "ORIGDOOM.DAC") ==
                Slice(game.Original(), game.DacStart(), kelvane::kDacFileSize));
    EXPECT_EQ(game.Names(),
              (std::vector<std::string>{"ORIGDOOM.DAC", "ORIGDOOM.DAT", WadName(game.kind)}));
  } else {
    EXPECT_EQ(game.Names(), (std::vector<std::string>{"ORIGDOOM.DAT", WadName(game.kind)}));
  }
}

TEST(BackupCommitPoint, EachFailingWriteLeavesNoBackupAndTheNextStartAsksAgain) {
  for (WadKind kind : {WadKind::kShareware110, WadKind::kCommercial}) {
    Game probe(kind);
    probe.keys.Type("y");
    probe.k.BackupSounds();
    const int writes = static_cast<int>(probe.files.writes.size());
    ASSERT_GE(writes, kind == WadKind::kCommercial ? 2 : 1);
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE(KindName(kind) + ", write " + std::to_string(n) + " fails");
      Game game(kind);
      game.files.fail_write = n;
      game.keys.Type("y");
      EXPECT_EQ(RuntimeErrorOf([&] { game.k.BackupSounds(); }), 101);
      EXPECT_EQ(game.files.writes.size(), static_cast<std::size_t>(n));
      EXPECT_TRUE(game.files.committed.empty());
      EXPECT_EQ(game.Names(), std::vector<std::string>{WadName(kind)});
      EXPECT_TRUE(game.Wad() == game.Original());

      game.files.fail_write = 0;
      const LaterStart later = StartAgain(game, "y");
      EXPECT_TRUE(later.asked_backup) << later.screen;
      EXPECT_EQ(later.end_code, -1);
      EXPECT_EQ(later.runtime_error, 0);
      ExpectWholeBackup(game);
    }
  }
}

TEST(BackupCommitPoint, OrigDoomDatIsNamedLast) {
  Game game(WadKind::kCommercial);
  game.keys.Type("y");
  game.k.BackupSounds();
  EXPECT_EQ(game.files.committed, (std::vector<std::string>{game.dir.dir() + "ORIGDOOM.DAC",
                                                            game.dir.dir() + "ORIGDOOM.DAT"}));
  ExpectWholeBackup(game);
}

// ORIGDOOM.DAC without ORIGDOOM.DAT, as a kill between the two renames leaves it: the next start
// asks again and makes both.
TEST(BackupCommitPoint, DacWithoutDatIsMadeAgain) {
  Game game(WadKind::kCommercial);
  game.Write(game.dir.path() / "ORIGDOOM.DAC", Bytes(100, 3));
  const LaterStart later = StartAgain(game, "y");
  EXPECT_TRUE(later.asked_backup) << later.screen;
  ExpectWholeBackup(game);
}

// A save whose write fails keeps the file of that name as it was, in any case of its letters.
TEST(SaveCommitPoint, AFailedSaveKeepsTheFileOfThatName) {
  struct Case {
    std::string existing;  // "" = none
    std::string typed;
  };
  const Case cases[] = {
      {"SOUNDS.DAT", "sounds.dat"},
      {"sounds.dac", "SOUNDS.DAC"},
      {"", "new.dat"},
      {"ORIGDOOM.DAT", "origdoom.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Game game(WadKind::kCommercial);
    if (!c.existing.empty()) game.Write(game.dir.path() / c.existing, {1, 2, 3});
    const std::vector<std::string> before = game.Names();
    game.files.fail_write = 1;
    game.keys.Type(c.typed);
    game.keys.Press(platform::kKeyEnter);
    EXPECT_EQ(RuntimeErrorOf([&] { game.k.SaveSoundfile(); }), 101);
    EXPECT_EQ(game.Names(), before);
    if (!c.existing.empty()) {
      EXPECT_EQ(game.Read(game.dir.path() / c.existing), (Bytes{1, 2, 3}));
    }
    EXPECT_TRUE(game.Wad() == game.Original());
  }
}

TEST(SaveCommitPoint, TemporaryFilesLeftByAKillAreTakenOver) {
  Game game(WadKind::kCommercial);
  const auto temporary = [&](const std::string& name) {
    return platform::TemporaryPrefix(game.dir.dir() + name) + "killed.tmp";
  };
  for (const char* name : {"ORIGDOOM.DAT", "ORIGDOOM.DAC", "MINE.DAT"}) {
    game.Write(temporary(name), Bytes(777, 9));
  }
  game.keys.Type("y");
  game.k.BackupSounds();
  EXPECT_FALSE(game.Exists(temporary("ORIGDOOM.DAT")));
  EXPECT_FALSE(game.Exists(temporary("ORIGDOOM.DAC")));
  EXPECT_TRUE(game.Exists(temporary("MINE.DAT"))) << "another name's is left alone";
  game.k.SaveBaseSounds("MINE.DAT");
  EXPECT_EQ(game.Names(),
            (std::vector<std::string>{"MINE.DAT", "ORIGDOOM.DAC", "ORIGDOOM.DAT", "doom.wad"}));
  EXPECT_TRUE(game.Read(game.dir.path() / "MINE.DAT") ==
              Slice(game.Original(), game.k.SoundOffset, kelvane::kDatFileSize));
}

// The backup goes to the program's directory, so its free space is asked for there, wherever
// the current directory is.
TEST(BackupFreeSpace, IsThatOfTheProgramsDirectory) {
  Game game(WadKind::kShareware099);
  game.MakeDirectory("/elsewhere");
  game.ChangeDir("/elsewhere");
  game.keys.Type("y");
  game.k.BackupSounds();
  EXPECT_EQ(game.dirs.free_space_asked, std::vector<std::string>{game.dir.dir()});
}

}  // namespace
}  // namespace soundfiles_test
