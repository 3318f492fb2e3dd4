// SPDX-License-Identifier: GPL-2.0-or-later
// The real sound editor in a real terminal, its writes recorded by the fault injector, and every
// state that a power cut during the run can leave the game directory in (crash_states.h: unsynced
// writes lost, writes torn at sectors, names undone until their directory is synced). Each state
// is then started on as the next start does (the editor's start-up, in-process, on the state's
// real files): after its recovery the WAD holds the old sounds or all the new ones, never a mix,
// the journal is gone, and each soundfile is absent, its whole old file or its whole new one;
// what the run had finished is there. For a load, a replacement, the first start's backup and a
// save. A control shows that the check catches a load whose WAD writes are never synced.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crash_states.h"
#include "dos_error.h"
#include "fakes.h"
#include "file_browser.h"
#include "files.h"
#include "game_dir.h"
#include "kelvane.h"
#include "kelvane_wad.h"
#include "temp_dir.h"
#include "text_screen.h"
#include "tmux_session.h"
#include "wad_builder.h"

namespace {

namespace fs = std::filesystem;
using e2e::Game;
using e2e::kMainScreen;
using e2e::SelectFile;
using e2e::TmuxSession;
using wadtools::Bytes;
using wadtools::WadKind;

const fs::path kFaultInject = FAULT_INJECT_PATH;

// A run of the editor in the game directory with its write-side calls logged; `drive` types
// its keys and leaves it at the main screen.
struct Recorded {
  crash_states::directory initial;
  std::vector<crash_states::operation> operations;
};

Recorded Record(const Game& game, const std::function<void(TmuxSession&)>& drive) {
  Recorded run{crash_states::snapshot(game.dir.path()), {}};
  testing_support::TempDir scratch;
  const fs::path log = scratch.path() / "log";
  TmuxSession tmux;
  tmux.Start({kFaultInject.string(), "--log", log.string(), "--log-under",
              run.initial.path.string(), "--", (game.dir.path() / "kelvane").string(), "-d"},
             game.dir.path());
  drive(tmux);
  EXPECT_TRUE(tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(std::chrono::seconds(30)), 0) << tmux.Screen();
  run.operations = crash_states::read_log(log, run.initial);
  return run;
}

// The next start on a state's directory: the start-up, recovery first, declining a backup
// question so that it writes no soundfile of its own.
struct NextStart {
  int end_code = -1;
  int runtime_error = 0;
  int sounds = 0;
};

NextStart StartOn(const fs::path& dir) {
  platform::PosixFiles files;
  testing_support::TestDirectories dirs((dir / "kelvane").string());
  platform::TextScreen screen;
  testing_support::ScriptedKeyboard keys;
  keys.Type("n");
  testing_support::RecordingClock clock;
  testing_support::RecordingPortBus ports;
  ports.keep_log = false;
  kelvane::Kelvane k({files, dirs, screen, keys, clock, ports}, {"-d"});
  NextStart next;
  try {
    k.StartUp();
  } catch (const kelvane::ProgramEnd& end) {
    next.end_code = end.Code;
  } catch (const platform::RuntimeError& error) {
    next.runtime_error = error.Code();
  }
  next.sounds = k.Sounds.SoundCount;
  return next;
}

std::optional<Bytes> FileIn(const fs::path& dir, const std::string& name) {
  if (!fs::exists(dir / name)) return std::nullopt;
  return wadtools::ReadFileBytes(dir / name);
}

// What a state must hold after the next start: the WAD old or new (new once the run ended), and
// each soundfile of `soundfiles` absent, old (when it had one) or whole new (new once the run
// ended, and absent only before).
struct Expected {
  std::string wad_name;
  int sounds;  // found by a start that goes through
  // The WAD before and after the run. A run writes only inside the base sound region (the test
  // checks the WAD after the run whole), so a state is compared there and by its size.
  Bytes old_wad, new_wad;
  struct Soundfile {
    std::string name;
    std::optional<Bytes> old_bytes;
    Bytes new_bytes;
  };
  std::vector<Soundfile> soundfiles;
};

std::string Check(const Expected& expected, const crash_states::state& state) {
  const NextStart next = StartOn(state.dir);
  if (next.runtime_error != 0)
    return "the next start ended with run-time error " + std::to_string(next.runtime_error);
  if (fs::exists(state.dir / (expected.wad_name + "-journal"))) return "the journal is left";
  const fs::path wad_path = state.dir / expected.wad_name;
  if (fs::file_size(wad_path) != expected.old_wad.size()) return "the WAD's size changed";
  const std::size_t start = wadtools::SoundOffsetOf(expected.sounds == 49 ? WadKind::kShareware110
                                                                          : WadKind::kCommercial);
  Bytes region(e2e::kDatSize);
  std::ifstream(wad_path, std::ios::binary)
      .seekg(static_cast<std::streamoff>(start))
      .read(reinterpret_cast<char*>(region.data()), static_cast<std::streamsize>(region.size()));
  const auto same = [&](const Bytes& wad) {
    return std::equal(region.begin(), region.end(),
                      wad.begin() + static_cast<std::ptrdiff_t>(start));
  };
  if (!same(expected.new_wad) && (state.at_end || !same(expected.old_wad))) {
    return state.at_end ? "the finished change is lost" : "the WAD is neither old nor new";
  }
  if (next.end_code == -1 && next.sounds != expected.sounds) return "the sounds are not found";
  for (const Expected::Soundfile& file : expected.soundfiles) {
    const std::optional<Bytes> now = FileIn(state.dir, file.name);
    if (now == file.new_bytes) continue;
    if (state.at_end) return file.name + " is not the whole new one at the end";
    if (now == file.old_bytes) continue;
    return file.name + (now ? " holds " + std::to_string(now->size()) + " bytes" : " is gone");
  }
  return "";
}

testing::AssertionResult NoViolation(const crash_states::result& found, const Recorded& run) {
  if (found.violations.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << found.violations.size() << " of " << found.states
                                     << " states violate; first: " << found.violations[0].state
                                     << ": " << found.violations[0].problem << "\n"
                                     << crash_states::describe(run.operations);
}

void Report(const char* what, const crash_states::result& found, const Recorded& run) {
  testing::Test::RecordProperty(std::string(what) + "_operations",
                                static_cast<int>(run.operations.size()));
  testing::Test::RecordProperty(std::string(what) + "_crash_points",
                                static_cast<int>(found.crash_points));
  testing::Test::RecordProperty(std::string(what) + "_states", static_cast<int>(found.states));
  testing::Test::RecordProperty(std::string(what) + "_violations",
                                static_cast<int>(found.violations.size()));
}

// The base region of the shareware 1.10 WAD with every sample of its 49 sounds changed, and the
// WAD with it loaded.
struct NewSounds {
  Bytes dat, wad;
};
NewSounds NewSoundsOf(const Bytes& wad) {
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kShareware110);
  NewSounds out{{}, wad};
  for (int n = 1; n <= 49; ++n) {
    const auto first = static_cast<std::size_t>(built.layout.Position(n)) + 1;
    for (std::int32_t i = 0; i < built.layout.Length(n); ++i) {
      out.wad[first + static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(1 + (i * 5 + n) % 250);
    }
  }
  const std::size_t start = wadtools::SoundOffsetOf(WadKind::kShareware110);
  out.dat = Bytes(out.wad.begin() + static_cast<std::ptrdiff_t>(start),
                  out.wad.begin() + static_cast<std::ptrdiff_t>(start + e2e::kDatSize));
  return out;
}

// Loads `file` from the browser.
std::function<void(TmuxSession&)> Load(const std::string& file) {
  return [file](TmuxSession& tmux) {
    ASSERT_TRUE(tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
    tmux.Keys({"Right"});
    ASSERT_TRUE(SelectFile(tmux, file));
    tmux.Keys({"l"});
    ASSERT_TRUE(tmux.WaitFor("[Y/N]:"));
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitForGone("[Y/N]:", std::chrono::seconds(30)));
  };
}

TEST(KelvaneCrash, ALoadLeavesTheOldSoundsOrAllTheNewOnes) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  const NewSounds loaded = NewSoundsOf(game.wad);
  wadtools::WriteFileBytes(game.dir.path() / "NEW.DAT", loaded.dat);
  const Recorded run = Record(game, Load("NEW.DAT"));
  ASSERT_TRUE(wadtools::ReadFileBytes(game.wad_path) == loaded.wad);
  const Expected expected{"DOOM1.WAD", 49, game.wad, loaded.wad, {}};
  const crash_states::result found = crash_states::explore(
      run.initial, run.operations,
      [&](const crash_states::state& state) { return Check(expected, state); });
  Report("load", found, run);
  EXPECT_GT(found.states, 10u);
  EXPECT_TRUE(NoViolation(found, run));

  // The control: the same run with the WAD's flush taken out of the log, as a load that never
  // syncs its writes. A power cut then loses or tears them with no journal left to tell.
  std::vector<crash_states::operation> unsynced;
  const std::uint64_t wad_inode = run.initial.files.at("DOOM1.WAD").inode;
  for (const crash_states::operation& op : run.operations) {
    if (op.what == crash_states::operation::kind::fsync && op.inode == wad_inode) continue;
    unsynced.push_back(op);
  }
  ASSERT_LT(unsynced.size(), run.operations.size());
  const crash_states::result control = crash_states::explore(
      run.initial, unsynced,
      [&](const crash_states::state& state) { return Check(expected, state); });
  testing::Test::RecordProperty("unsynced_load_violations",
                                static_cast<int>(control.violations.size()));
  EXPECT_FALSE(control.violations.empty()) << "the check cannot see an unsynced write";
}

TEST(KelvaneCrash, AReplacementLeavesTheOldSoundOrTheWholeNewOne) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kShareware110);
  // Longer than a page, so that its write crosses sector and page boundaries.
  const Bytes raw(9000, 0x33);
  wadtools::WriteFileBytes(game.dir.path() / "BANG.RAW", raw);
  Bytes replaced = game.wad;
  const auto first = static_cast<std::size_t>(built.layout.Position(1)) + 1;
  for (std::int32_t i = 0; i < built.layout.Length(1); ++i) {
    const auto at = static_cast<std::size_t>(i);
    replaced[first + at] = at < raw.size() ? raw[at] : 128;
  }
  const Recorded run = Record(game, [](TmuxSession& tmux) {
    ASSERT_TRUE(tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
    tmux.Keys({"Right"});
    ASSERT_TRUE(SelectFile(tmux, "BANG.RAW"));
    tmux.Keys({"r"});
    ASSERT_TRUE(tmux.WaitFor("? [Y/N]:"));
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitForGone("? [Y/N]:", std::chrono::seconds(30)));
  });
  ASSERT_TRUE(wadtools::ReadFileBytes(game.wad_path) == replaced);
  const Expected expected{"DOOM1.WAD", 49, game.wad, replaced, {}};
  const crash_states::result found = crash_states::explore(
      run.initial, run.operations,
      [&](const crash_states::state& state) { return Check(expected, state); });
  Report("replace", found, run);
  EXPECT_GT(found.states, 5u);
  EXPECT_TRUE(NoViolation(found, run));
}

// The commercial game's first start: ORIGDOOM.DAC, then ORIGDOOM.DAT, each whole or absent, and
// ORIGDOOM.DAT only with the whole ORIGDOOM.DAC, since a start that finds it makes no backup.
TEST(KelvaneCrash, TheFirstBackupIsWholeOrAskedForAgain) {
  Game game(WadKind::kCommercial, /*backed_up=*/false);
  const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kCommercial);
  const std::size_t dat_start = wadtools::SoundOffsetOf(WadKind::kCommercial);
  const std::size_t dac_start = static_cast<std::size_t>(built.layout.Position(49)) +
                                static_cast<std::size_t>(built.layout.Length(49)) +
                                wadtools::kCommercialGap;
  const Bytes dat(game.wad.begin() + static_cast<std::ptrdiff_t>(dat_start),
                  game.wad.begin() + static_cast<std::ptrdiff_t>(dat_start + e2e::kDatSize));
  const Bytes dac(game.wad.begin() + static_cast<std::ptrdiff_t>(dac_start),
                  game.wad.begin() + static_cast<std::ptrdiff_t>(dac_start + e2e::kDacSize));
  const Recorded run = Record(game, [](TmuxSession& tmux) {
    ASSERT_TRUE(tmux.WaitFor(e2e::kProceed, std::chrono::seconds(30)));
    tmux.Keys({"y"});
  });
  const Expected expected{
      "DOOM.WAD",
      61,
      game.wad,
      game.wad,
      {{"ORIGDOOM.DAC", std::nullopt, dac}, {"ORIGDOOM.DAT", std::nullopt, dat}}};
  const crash_states::result found =
      crash_states::explore(run.initial, run.operations, [&](const crash_states::state& state) {
        if (const std::string problem = Check(expected, state); !problem.empty()) return problem;
        if (fs::exists(state.dir / "ORIGDOOM.DAT") &&
            FileIn(state.dir, "ORIGDOOM.DAC") != std::optional<Bytes>(dac)) {
          return std::string("ORIGDOOM.DAT without the whole ORIGDOOM.DAC");
        }
        return std::string();
      });
  Report("backup", found, run);
  EXPECT_GT(found.states, 5u);
  EXPECT_TRUE(NoViolation(found, run));
}

TEST(KelvaneCrash, ASaveLeavesTheOldSoundfileOrTheWholeNewOne) {
  Game game(WadKind::kShareware110, /*backed_up=*/true);
  const Bytes old(1000, 0x42);
  wadtools::WriteFileBytes(game.dir.path() / "MYSOUNDS.DAT", old);
  const std::size_t start = wadtools::SoundOffsetOf(WadKind::kShareware110);
  const Bytes saved(game.wad.begin() + static_cast<std::ptrdiff_t>(start),
                    game.wad.begin() + static_cast<std::ptrdiff_t>(start + e2e::kDatSize));
  const Recorded run = Record(game, [](TmuxSession& tmux) {
    ASSERT_TRUE(tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
    tmux.Keys({"s"});
    ASSERT_TRUE(tmux.WaitFor("Enter Sound filename(.DAT/.DAC):"));
    tmux.Type("mysounds.dat");
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForGone("Enter Sound filename", std::chrono::seconds(30)));
  });
  ASSERT_TRUE(wadtools::ReadFileBytes(game.dir.path() / "MYSOUNDS.DAT") == saved);
  const Expected expected{"DOOM1.WAD", 49, game.wad, game.wad, {{"MYSOUNDS.DAT", old, saved}}};
  const crash_states::result found = crash_states::explore(
      run.initial, run.operations,
      [&](const crash_states::state& state) { return Check(expected, state); });
  Report("save", found, run);
  EXPECT_GT(found.states, 3u);
  EXPECT_TRUE(NoViolation(found, run));
}

}  // namespace
