// SPDX-License-Identifier: GPL-2.0-or-later
// A read-only ORIGDOOM.DAT that the backup tries to replace keeps its contents: the failed
// create refuses the file before anything of it is truncated, as DOS refuses it.
#include <gtest/gtest.h>

#include "dos_error.h"
#include "game_fixture.h"

namespace soundfiles_test {
namespace {

TEST(ReadOnlyBackup, FailedCreateLeavesItsContents) {
  Game game(WadKind::kCommercial);
  const auto backup = game.dir.path() / "ORIGDOOM.DAT";
  game.Write(backup, {9, 9});
  game.MakeReadOnly(backup);
  game.keys.Type("y");
  EXPECT_THROW(game.k.BackupSounds(), platform::RuntimeError);
  EXPECT_EQ(game.Read(backup), (Bytes{9, 9}));
  EXPECT_TRUE(game.Wad() == game.Original());
}

}  // namespace
}  // namespace soundfiles_test
