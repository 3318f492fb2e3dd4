// SPDX-License-Identifier: GPL-2.0-or-later
// Each write into the WAD holds the WAD's exclusive lock (the flock that QUILLON's stores take
// too), only for the write: never while a question waits for its key or a message stands on the
// screen. A write waits while another program holds the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "game_fixture.h"

namespace soundfiles_test {
namespace {

// Whether some process other than the asker holds the exclusive lock of `path`.
bool LockedElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return !free;
}

TEST(WadLock, HeldForEveryWriteAndNeverWhileWaiting) {
  Game game(WadKind::kCommercial, Disk::kReal);
  int held_while_waiting = 0;
  int waits = 0;
  const auto look = [&] {
    ++waits;
    if (LockedElsewhere(game.wad_path)) ++held_while_waiting;
  };
  game.keys.on_key = look;
  game.clock.on_delay = look;

  const std::string dat = game.dir.dir() + "NEW.DAT";
  const std::string dac = game.dir.dir() + "NEW.DAC";
  const std::string bad = game.dir.dir() + "ZERO.DAT";
  const std::string raw = game.dir.dir() + "NEW.RAW";
  game.Write(dat, WithNewSamples(game, game.k.SoundOffset, kelvane::kDatFileSize, 1));
  game.Write(dac, WithNewSamples(game, game.DacStart(), kelvane::kDacFileSize, 2));
  game.Write(bad, Bytes(kelvane::kDatFileSize, 0));
  game.Write(raw, Pattern(1000, 3));
  game.keys.Type("yyyy");
  game.k.ReplaceSoundWith(raw);
  game.k.LoadSoundfileFrom(dat);
  game.k.LoadSoundfileFrom(dac);
  game.k.LoadSoundfileFrom(bad);  // refused with a timed message
  // A WAD cut short: the replacement of its last sound is refused with a timed message.
  std::filesystem::resize_file(game.wad_path, static_cast<std::uintmax_t>(game.End61()));
  game.k.Sounds.CurrentSound = 61;
  game.keys.Type("y");
  game.k.ReplaceSoundWith(raw);

  EXPECT_EQ(waits, 7);  // five keys and two timed messages
  EXPECT_EQ(held_while_waiting, 0);
  int wad_writes = 0;
  for (const RecordingFiles::WriteRecord& write : game.files.writes) {
    if (write.path != game.wad_path) continue;
    ++wad_writes;
    EXPECT_TRUE(write.locked) << "a write of " << write.size << " bytes without the lock";
  }
  EXPECT_GT(wad_writes, 3);
  EXPECT_FALSE(LockedElsewhere(game.wad_path));
}

// The backup and the saves hold the WAD's lock from their read of the WAD to their soundfile's
// commit, so that they copy sounds that no load is writing at that moment, and two backups of
// two programs follow one another.
TEST(WadLock, HeldWhileASoundfileIsMadeAndNamed) {
  Game game(WadKind::kCommercial, Disk::kReal);
  std::vector<std::string> unlocked;
  game.files.on_commit = [&](const std::string& path) {
    if (!LockedElsewhere(game.wad_path)) unlocked.push_back(path);
  };
  game.keys.Type("y");
  game.k.BackupSounds();
  game.k.SaveBaseSounds("MINE.DAT");
  game.k.SaveExtraSounds("MINE.DAC");
  EXPECT_EQ(game.files.committed.size(), 4u);
  EXPECT_EQ(unlocked, std::vector<std::string>{});
  EXPECT_FALSE(LockedElsewhere(game.wad_path));
}

TEST(WadLock, AWriteWaitsWhileAnotherProgramHoldsTheLock) {
  Game game(WadKind::kShareware110, Disk::kReal);
  const std::string raw = game.dir.dir() + "NEW.RAW";
  const Bytes file = Pattern(2000, 4);
  game.Write(raw, file);
  const int other = ::open(game.wad_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  std::atomic<bool> asked{false};
  game.files.on_lock = [&] { asked = true; };
  game.keys.Type("y");
  std::thread replace([&] { game.k.ReplaceSoundWith(raw); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!asked && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(asked);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(game.Wad() == game.Original()) << "written while the lock was held elsewhere";
  ::flock(other, LOCK_UN);
  ::close(other);
  replace.join();

  Bytes expected = game.Original();
  const std::int64_t first = std::int64_t{game.k.Sounds[1].Position} + 1;
  for (std::int64_t i = 0; i < game.k.Sounds[1].Length; ++i) {
    expected[first + i] = i < 2000 ? file[i] : 128;
  }
  EXPECT_TRUE(game.Wad() == expected);
}

}  // namespace
}  // namespace soundfiles_test
