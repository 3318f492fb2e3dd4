// SPDX-License-Identifier: GPL-2.0-or-later
// The real sound editor in a real terminal, on WADs and files that would lose the user's sounds:
// a soundfile of the right size without sound headers, a damaged DOOM.WAD whose last sound runs
// past its end, a DOOM1.WAD cut short while the program runs, and a WAD locked by another
// program. After each run the WAD is compared byte for byte with what it must be, its size above
// all, and the next start must go through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "file_browser.h"
#include "flock_waiters.h"
#include "game_dir.h"
#include "kelvane_wad.h"
#include "tmux_session.h"
#include "wad_builder.h"

namespace {

namespace fs = std::filesystem;
using e2e::Game;
using e2e::kDacSize;
using e2e::kDatSize;
using e2e::kFirstFileRow;
using e2e::kMainScreen;
using e2e::SelectFile;
using e2e::TmuxSession;
using wadtools::Bytes;
using wadtools::WadKind;

constexpr const char* kPastEnd = "Would write past end of .WAD! Nothing written.";

struct Session {
  explicit Session(const Game& game) {
    tmux.Start({(game.dir.path() / "kelvane").string(), "-d"}, game.dir.path());
  }
  TmuxSession tmux;
};

// A later start goes through to the main screen and quits.
testing::AssertionResult NextStartIsFine(const Game& game) {
  Session next(game);
  if (auto shown = next.tmux.WaitFor(kMainScreen); !shown) return shown;
  next.tmux.Keys({"q"});
  if (next.tmux.WaitForExit() != 0) return testing::AssertionFailure() << "quit failed";
  return testing::AssertionSuccess();
}

// The base sound region of `built` with every sample of its 49 sounds changed: a soundfile as
// one saved after replacements.
Bytes NewSamplesDat(const wadtools::BuiltWad& built, WadKind kind) {
  const std::size_t start = wadtools::SoundOffsetOf(kind);
  Bytes dat(built.bytes.begin() + static_cast<std::ptrdiff_t>(start),
            built.bytes.begin() + static_cast<std::ptrdiff_t>(start + kDatSize));
  for (int n = 1; n <= 49; ++n) {
    const auto first = static_cast<std::size_t>(built.layout.Position(n)) + 1 - start;
    for (std::int32_t i = 0; i < built.layout.Length(n); ++i) {
      dat[first + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(1 + (i * 7 + n) % 250);
    }
  }
  return dat;
}

// 499,712 zero bytes are the size of a .DAT soundfile, and the information panel calls them one,
// but they hold no sound: the load is refused and the WAD stays as it was, so the next start goes
// through. A soundfile that keeps every sound where it is loads.
TEST(SafetyLockOut, ZeroDatIsRefusedAndARealSoundfileLoads) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kShareware110);
  wadtools::WriteFileBytes(game.dir.path() / "ZERO.DAT", Bytes(kDatSize, 0));
  const Bytes changed = NewSamplesDat(built, WadKind::kShareware110);
  wadtools::WriteFileBytes(game.dir.path() / "CHANGED.DAT", changed);
  {
    Session run(game);
    TmuxSession& tmux = run.tmux;
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    tmux.Keys({"Right"});
    int row = kFirstFileRow;
    ASSERT_TRUE(SelectFile(tmux, "ZERO.DAT", &row));
    ASSERT_TRUE(tmux.WaitFor("  DOOM SOUND IMPORT FILE"));
    tmux.Keys({"l"});
    ASSERT_TRUE(tmux.WaitFor("ZERO.DAT [Y/N]:"));
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitFor("Invalid .DAT file."));
    ASSERT_TRUE(tmux.WaitForGone("Invalid .DAT file."));
    tmux.Keys({"q"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
  }
  EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == game.wad);
  EXPECT_TRUE(NextStartIsFine(game));
  {
    Session run(game);
    TmuxSession& tmux = run.tmux;
    ASSERT_TRUE(tmux.WaitFor(kMainScreen));
    tmux.Keys({"Right"});
    int row = kFirstFileRow;
    ASSERT_TRUE(SelectFile(tmux, "CHANGED.DAT", &row));
    tmux.Keys({"l"});
    ASSERT_TRUE(tmux.WaitFor("CHANGED.DAT [Y/N]:"));
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitForGone("CHANGED.DAT [Y/N]:"));
    tmux.Keys({"q"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(tmux.Screen().find("Invalid"), std::string::npos);
  }
  Bytes expected = game.wad;
  std::copy(changed.begin(), changed.end(),
            expected.begin() + wadtools::SoundOffsetOf(WadKind::kShareware110));
  EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == expected);
  EXPECT_TRUE(NextStartIsFine(game));
}

// A DOOM.WAD (taken at any size) cut inside its last sound: the start-up finds every sound, but
// replacing that sound or loading a whole .DAC soundfile would write past the end, and is refused
// with a message before anything is written. Loading the .DAT, which lies inside, goes through.
TEST(SafetyWadSize, DamagedWadIsNeverWrittenPastItsEnd) {
  Game game(WadKind::kCommercial, /*backed_up=*/false);
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kCommercial);
  const std::size_t dac_start = static_cast<std::size_t>(built.layout.Position(49)) +
                                static_cast<std::size_t>(built.layout.Length(49)) + 363500;
  wadtools::WriteFileBytes(
      game.dir.path() / "WHOLE.DAC",
      Bytes(built.bytes.begin() + static_cast<std::ptrdiff_t>(dac_start),
            built.bytes.begin() + static_cast<std::ptrdiff_t>(dac_start + kDacSize)));
  const Bytes dat = NewSamplesDat(built, WadKind::kCommercial);
  wadtools::WriteFileBytes(game.dir.path() / "NEW.DAT", dat);
  wadtools::WriteFileBytes(game.dir.path() / "BANG.RAW", Bytes(70000, 0x55));
  const auto cut = static_cast<std::size_t>(built.layout.Position(61)) + 10;
  Bytes damaged(game.wad.begin(), game.wad.begin() + static_cast<std::ptrdiff_t>(cut));
  wadtools::WriteFileBytes(game.wad_path, damaged);
  wadtools::WriteFileBytes(game.dir.path() / "ORIGDOOM.DAT", Bytes(16, 1));

  Session run(game);
  TmuxSession& tmux = run.tmux;
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  for (int i = 1; i < 61; ++i) tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitFor("*Boss ][ Movement"));
  tmux.Keys({"Right"});
  int row = kFirstFileRow;
  ASSERT_TRUE(SelectFile(tmux, "BANG.RAW", &row));
  tmux.Keys({"r"});
  ASSERT_TRUE(tmux.WaitFor("Replace *Boss ][ Movement with "));
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor(kPastEnd));
  ASSERT_TRUE(tmux.WaitForGone(kPastEnd));
  EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == damaged);

  ASSERT_TRUE(SelectFile(tmux, "WHOLE.DAC", &row));
  tmux.Keys({"l"});
  ASSERT_TRUE(tmux.WaitFor("WHOLE.DAC [Y/N]:"));
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor(kPastEnd));
  ASSERT_TRUE(tmux.WaitForGone(kPastEnd));
  EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == damaged);

  ASSERT_TRUE(SelectFile(tmux, "NEW.DAT", &row));
  tmux.Keys({"l"});
  ASSERT_TRUE(tmux.WaitFor("NEW.DAT [Y/N]:"));
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitForGone("NEW.DAT [Y/N]:"));
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  Bytes expected = damaged;
  std::copy(dat.begin(), dat.end(),
            expected.begin() + wadtools::SoundOffsetOf(WadKind::kCommercial));
  EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == expected);
  EXPECT_TRUE(NextStartIsFine(game));
}

// A DOOM1.WAD cut short while the program runs: a replacement that would reach past the new end
// is refused, and a save that cannot read its whole region ends with error 100 and no file.
TEST(SafetyWadSize, WadCutWhileRunning) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kShareware110);
  wadtools::WriteFileBytes(game.dir.path() / "BANG.RAW", Bytes(100, 0x55));
  Session run(game);
  TmuxSession& tmux = run.tmux;
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  const auto cut = static_cast<std::uintmax_t>(built.layout.Position(49)) + 100;
  fs::resize_file(game.wad_path, cut);
  for (int i = 1; i < 49; ++i) tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitFor("Punch"));
  tmux.Keys({"Right"});
  int row = kFirstFileRow;
  ASSERT_TRUE(SelectFile(tmux, "BANG.RAW", &row));
  tmux.Keys({"r"});
  ASSERT_TRUE(tmux.WaitFor("Replace Punch with "));
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor(kPastEnd));
  ASSERT_TRUE(tmux.WaitForGone(kPastEnd));
  EXPECT_EQ(fs::file_size(game.wad_path), cut);

  tmux.Keys({"s"});
  ASSERT_TRUE(tmux.WaitFor("Enter Sound filename(.DAT/.DAC):"));
  tmux.Type("short.dat");
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(), 100);
  EXPECT_NE(tmux.Screen().find("Runtime error 100"), std::string::npos) << tmux.Screen();
  EXPECT_FALSE(fs::exists(game.dir.path() / "SHORT.DAT"));
  EXPECT_EQ(fs::file_size(game.wad_path), cut);
  EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) ==
              Bytes(game.wad.begin(), game.wad.begin() + static_cast<std::ptrdiff_t>(cut)));
}

// The replacement waits while another program (as QUILLON storing a picture) holds the WAD's
// lock, and writes once it is given back. The program does not hold the lock while it asks.
TEST(SafetyLock, ReplacementWaitsForAnotherProgramsLock) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kShareware110);
  const Bytes raw(300, 0x33);
  wadtools::WriteFileBytes(game.dir.path() / "BANG.RAW", raw);
  const int other = ::open(game.wad_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);

  Session run(game);
  TmuxSession& tmux = run.tmux;
  ASSERT_TRUE(tmux.WaitFor(kMainScreen));
  tmux.Keys({"Right"});
  int row = kFirstFileRow;
  ASSERT_TRUE(SelectFile(tmux, "BANG.RAW", &row));
  tmux.Keys({"r"});
  ASSERT_TRUE(tmux.WaitFor("? [Y/N]:"));
  // Free while the question waits: another program takes it now.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  tmux.Keys({"y"});
  struct stat info {};
  EXPECT_EQ(::stat(game.wad_path.c_str(), &info), 0);
  EXPECT_TRUE(testing_support::SomeoneWaitsForFlock(info.st_ino, std::chrono::seconds(30)))
      << "the program does not wait for the lock";
  EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == game.wad);
  ::flock(other, LOCK_UN);
  ::close(other);

  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  Bytes expected = game.wad;
  const auto first = static_cast<std::size_t>(built.layout.Position(1)) + 1;
  for (std::int32_t i = 0; i < built.layout.Length(1); ++i) {
    expected[first + static_cast<std::size_t>(i)] =
        static_cast<std::size_t>(i) < raw.size() ? raw[static_cast<std::size_t>(i)] : 128;
  }
  EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == expected);
}

// Two first starts at once: both ask for the backup; the first to be answered makes it and then
// replaces a sound. The second, answered only then, finds the backup made and keeps it: the
// backup holds the sounds as the game shipped them, not the replaced one.
TEST(SafetyBackup, ASecondFirstStartKeepsTheBackupMadeMeanwhile) {
  Game game(WadKind::kCommercial, /*backed_up=*/false);
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kCommercial);
  wadtools::WriteFileBytes(game.dir.path() / "BANG.RAW", Bytes(300, 0x33));
  Session first(game);
  Session second(game);
  ASSERT_TRUE(first.tmux.WaitFor(e2e::kProceed));
  ASSERT_TRUE(second.tmux.WaitFor(e2e::kProceed));
  first.tmux.Keys({"y"});
  ASSERT_TRUE(first.tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
  first.tmux.Keys({"Right"});
  int row = kFirstFileRow;
  ASSERT_TRUE(SelectFile(first.tmux, "BANG.RAW", &row));
  first.tmux.Keys({"r"});
  ASSERT_TRUE(first.tmux.WaitFor("? [Y/N]:"));
  first.tmux.Keys({"y", "q"});
  EXPECT_EQ(first.tmux.WaitForExit(), 0);
  const Bytes replaced = wadtools::ReadFileBytes(game.wad_path);
  ASSERT_FALSE(replaced == game.wad);

  second.tmux.Keys({"y"});
  ASSERT_TRUE(second.tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
  second.tmux.Keys({"q"});
  EXPECT_EQ(second.tmux.WaitForExit(), 0);
  const auto start = wadtools::SoundOffsetOf(WadKind::kCommercial);
  EXPECT_TRUE(wadtools::ReadFileBytes(game.dir.path() / "ORIGDOOM.DAT") ==
              Bytes(game.wad.begin() + static_cast<std::ptrdiff_t>(start),
                    game.wad.begin() + static_cast<std::ptrdiff_t>(start + kDatSize)));
  const auto dac = static_cast<std::size_t>(built.layout.Position(49)) +
                   static_cast<std::size_t>(built.layout.Length(49)) + wadtools::kCommercialGap;
  EXPECT_TRUE(wadtools::ReadFileBytes(game.dir.path() / "ORIGDOOM.DAC") ==
              Bytes(game.wad.begin() + static_cast<std::ptrdiff_t>(dac),
                    game.wad.begin() + static_cast<std::ptrdiff_t>(dac + kDacSize)));
  EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == replaced);
}

}  // namespace
