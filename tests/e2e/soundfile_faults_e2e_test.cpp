// SPDX-License-Identifier: GPL-2.0-or-later
// The real sound editor in a real terminal, run under the fault injector while it writes
// soundfiles: for the first start's backup and for a save, each file call of the run fails in
// turn (a full disk, an I/O error), or the program is killed at a chosen byte or before a rename.
// Afterwards every soundfile name holds its old bytes or the whole new file, never a part; a
// killed run's temporary file is gone after the next write of that name; and a start that finds
// no ORIGDOOM.DAT asks the backup question again and makes the whole backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "game_dir.h"
#include "kelvane_wad.h"
#include "temp_dir.h"
#include "tmux_session.h"
#include "wad_builder.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;
using e2e::Game;
using e2e::TmuxSession;
using e2e::kMainScreen;
using e2e::kProceed;
using e2e::kDatSize;
using e2e::kDacSize;
using testing_support::ReadText;
using wadtools::Bytes;
using wadtools::Slice;
using wadtools::WadKind;

const fs::path kFaultInject = FAULT_INJECT_PATH;
constexpr const char* kSavePrompt = "Enter Sound filename(.DAT/.DAC):";
constexpr int kKilled = 128 + 9;

std::set<std::string> FileNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// The names of the temporary files in `dir` (hidden names of the editor's own).
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const std::string& name : FileNames(dir)) {
    if (name.starts_with(".kelvane-")) found.push_back(name);
  }
  return found;
}

struct Regions {
  Bytes dat;
  Bytes dac;  // empty for a shareware WAD
};

Regions RegionsOf(WadKind kind) {
  const wadtools::BuiltWad built = testing_support::GameWad(kind);
  Regions regions{Slice(built.bytes, wadtools::SoundOffsetOf(kind), kDatSize), {}};
  if (kind == WadKind::kCommercial) {
    const auto start =
        static_cast<std::size_t>(built.layout.Position(49) + built.layout.Length(49)) +
        wadtools::kCommercialGap;
    regions.dac = Slice(built.bytes, start, kDacSize);
  }
  return regions;
}

// A soundfile name holds nothing, `old` (when given), or the whole `whole`.
testing::AssertionResult OldOrWhole(const fs::path& path, const Bytes& whole,
                                    const Bytes* old = nullptr) {
  if (!fs::exists(path)) {
    if (!old) return testing::AssertionSuccess();
    return testing::AssertionFailure() << path.filename() << " is gone";
  }
  const Bytes bytes = wadtools::ReadFileBytes(path);
  if (bytes == whole || (old && bytes == *old)) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << path.filename() << " holds " << bytes.size()
         << " bytes, neither the old ones nor the whole " << whole.size();
}

// One run of the editor under the fault injector, in a terminal.
class FaultRun {
 public:
  FaultRun(const Game& game, const std::vector<std::string>& fault) {
    std::vector<std::string> command = {kFaultInject.string()};
    command.insert(command.end(), fault.begin(), fault.end());
    command.insert(command.end(), {"--report", (scratch_.path() / "report").string(), "--",
                                   (game.dir.path() / "kelvane").string(), "-d"});
    tmux.Start(command, game.dir.path());
  }
  // Whether the fault was injected; read once the run has ended.
  bool Injected() {
    const std::string report = ReadText(scratch_.path() / "report");
    unsigned long long matched = 0;
    int injected = -1;
    if (std::sscanf(report.c_str(), "matched=%llu injected=%d", &matched, &injected) != 2) {
      ADD_FAILURE() << "report: \"" << report << "\"";
    }
    return injected == 1;
  }
  TmuxSession tmux;

 private:
  testing_support::TempDir scratch_;
};

// The run's end code: the program either ends by itself (killed, or with the run-time error
// report) or reaches the main screen, which "q" leaves.
testing::AssertionResult EndOf(TmuxSession& tmux, int* code) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<int> exit = tmux.WaitForExit(std::chrono::milliseconds(0))) {
      *code = *exit;
      return testing::AssertionSuccess();
    }
    if (tmux.Screen().find(kMainScreen) != std::string::npos) {
      tmux.Keys({"q"});
      const std::optional<int> exit = tmux.WaitForExit(std::chrono::seconds(30));
      if (!exit) return testing::AssertionFailure() << "no end after q:\n" << tmux.Screen();
      *code = *exit;
      return testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return testing::AssertionFailure() << "neither an end nor the main screen:\n" << tmux.Screen();
}

// A later start without faults. When ORIGDOOM.DAT is missing it must ask for the backup; with
// `make_backup` the backup is made and the main screen left with "q", else it is declined.
void StartAgain(const Game& game, bool make_backup) {
  const bool missing = !fs::exists(game.dir.path() / "ORIGDOOM.DAT");
  TmuxSession tmux;
  tmux.Start({(game.dir.path() / "kelvane").string(), "-d"}, game.dir.path());
  if (missing) {
    ASSERT_TRUE(tmux.WaitFor(kProceed, std::chrono::seconds(30)));
    if (!make_backup) {
      tmux.Keys({"n"});
      EXPECT_EQ(tmux.WaitForExit(std::chrono::seconds(30)), 2);
      return;
    }
    tmux.Keys({"y"});
  }
  ASSERT_TRUE(tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
  EXPECT_EQ(tmux.Screen().find(kProceed), std::string::npos) << "asked with ORIGDOOM.DAT there";
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(std::chrono::seconds(30)), 0);
}

enum class Fault {
  kFullDisk,       // each write, flush, close and rename of a soundfile fails in turn (ENOSPC)
  kIoError,        // each flush of a soundfile and of its directory fails in turn (EIO)
  kKillAtRename,   // killed before each rename in turn
  kKillAtFirst,    // killed after the first byte of a soundfile
  kKillBeforeDat,  // killed one byte before ORIGDOOM.DAT's (or the save's) bytes are all out
  kKillAtDat,      // killed right when they are
  kKillInDac,      // killed inside ORIGDOOM.DAC's bytes
  kKillAtTheEnd,   // killed when ORIGDOOM.DAC's bytes are all out, before it is named
};

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kFullDisk:
      return "FullDisk";
    case Fault::kIoError:
      return "IoError";
    case Fault::kKillAtRename:
      return "KillAtRename";
    case Fault::kKillAtFirst:
      return "KillAtFirstByte";
    case Fault::kKillBeforeDat:
      return "KillBeforeDatComplete";
    case Fault::kKillAtDat:
      return "KillAtDatComplete";
    case Fault::kKillInDac:
      return "KillInDac";
    case Fault::kKillAtTheEnd:
      break;
  }
  return "KillAtTheEnd";
}

// Whether the fault strikes one call after another (--nth 1, 2, ... until none is left).
bool Counted(Fault fault) {
  return fault == Fault::kFullDisk || fault == Fault::kIoError || fault == Fault::kKillAtRename;
}

// The injector's options for `fault` in `game`, without --nth. The calls are counted on the
// soundfiles' temporary files (their names begin with ".kelvane-"), and for the flushes also on
// the game directory, which is flushed after each rename.
std::vector<std::string> Options(Fault fault, const Game& game) {
  const std::string dir = game.dir.path().filename();
  const auto kill_at = [](std::size_t byte) {
    return std::vector<std::string>{"--calls",   "write",          "--path-contains",
                                    ".kelvane-", "--kill-at-byte", std::to_string(byte)};
  };
  switch (fault) {
    case Fault::kFullDisk:
      return {"--calls",     "write,fsync,close,rename", "--path-contains", ".kelvane-", "--action",
              "errno:ENOSPC"};
    case Fault::kIoError:
      return {"--calls", "fsync", "--path-contains", dir, "--action", "errno:EIO"};
    case Fault::kKillAtRename:
      return {"--calls", "rename", "--path-contains", ".kelvane-", "--action", "kill"};
    case Fault::kKillAtFirst:
      return kill_at(1);
    case Fault::kKillBeforeDat:
      return kill_at(kDatSize - 1);
    case Fault::kKillAtDat:
      return kill_at(kDatSize);
    case Fault::kKillInDac:
      return kill_at(kDatSize + 5000);
    case Fault::kKillAtTheEnd:
      break;
  }
  return kill_at(kDatSize + kDacSize);
}

constexpr Fault kAllFaults[] = {Fault::kFullDisk,    Fault::kIoError,       Fault::kKillAtRename,
                                Fault::kKillAtFirst, Fault::kKillBeforeDat, Fault::kKillAtDat,
                                Fault::kKillInDac,   Fault::kKillAtTheEnd};

// A fault's runs, one for each call it strikes: `run` makes one run with the options and says
// whether the fault was injected.
void ForEachStrike(Fault fault, const std::function<bool(int nth)>& run) {
  for (int nth = 1; nth < 100; ++nth) {
    SCOPED_TRACE(Counted(fault) ? "call " + std::to_string(nth) : std::string("one run"));
    if (!run(nth) || !Counted(fault) || testing::Test::HasFatalFailure()) return;
  }
  ADD_FAILURE() << "the fault still strikes after 99 calls";
}

std::vector<std::string> OptionsFor(Fault fault, const Game& game, int nth) {
  std::vector<std::string> options = Options(fault, game);
  if (Counted(fault)) options.insert(options.end(), {"--nth", std::to_string(nth)});
  return options;
}

class FirstStartBackup : public testing::TestWithParam<std::tuple<WadKind, Fault>> {};

TEST_P(FirstStartBackup, LeavesWholeFilesOrNoneAndTheNextStartAsksAgain) {
  const auto [kind, fault] = GetParam();
  const Regions regions = RegionsOf(kind);
  ForEachStrike(fault, [&, kind = kind, fault = fault](int nth) {
    Game game(kind, /*backed_up=*/false);
    FaultRun run(game, OptionsFor(fault, game, nth));
    EXPECT_TRUE(run.tmux.WaitFor(kProceed, std::chrono::seconds(30)));
    run.tmux.Keys({"y"});
    int code = -1;
    EXPECT_TRUE(EndOf(run.tmux, &code));
    const bool injected = run.Injected();
    // A failed write, flush or rename of a soundfile ends the run with the run-time error report
    // (101, or 5 for an I/O error); one that the program does not need (closing the WAD after
    // reading it) changes nothing.
    const std::set<int> codes = injected ? std::set<int>{0, 5, 101, kKilled} : std::set<int>{0};
    EXPECT_TRUE(codes.count(code)) << "exit code " << code;
    EXPECT_TRUE(OldOrWhole(game.dir.path() / "ORIGDOOM.DAT", regions.dat));
    if (kind == WadKind::kCommercial) {
      EXPECT_TRUE(OldOrWhole(game.dir.path() / "ORIGDOOM.DAC", regions.dac));
    } else {
      EXPECT_FALSE(fs::exists(game.dir.path() / "ORIGDOOM.DAC"));
    }
    if (code == kKilled) {
      EXPECT_FALSE(fs::exists(game.dir.path() / "ORIGDOOM.DAT"));
    } else {
      EXPECT_EQ(Temporaries(game.dir.path()), std::vector<std::string>{});
    }
    EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == game.wad);

    // After a kill the next backup must take over the temporary files; after a failure that
    // the program reported, declining the question shows that it is asked.
    const bool killed = code == kKilled;
    const bool missing = !fs::exists(game.dir.path() / "ORIGDOOM.DAT");
    StartAgain(game, killed);
    if (killed || !missing) {
      EXPECT_TRUE(wadtools::ReadFileBytes(game.dir.path() / "ORIGDOOM.DAT") == regions.dat);
      if (kind == WadKind::kCommercial) {
        EXPECT_TRUE(wadtools::ReadFileBytes(game.dir.path() / "ORIGDOOM.DAC") == regions.dac);
      }
    }
    EXPECT_EQ(Temporaries(game.dir.path()), std::vector<std::string>{});
    EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == game.wad);
    return injected;
  });
}

INSTANTIATE_TEST_SUITE_P(Wads, FirstStartBackup,
                         testing::Combine(testing::Values(WadKind::kShareware110,
                                                          WadKind::kCommercial),
                                          testing::ValuesIn(kAllFaults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == WadKind::kCommercial
                                                  ? "Commercial"
                                                  : "Shareware") +
                                  FaultName(std::get<1>(info.param));
                         });

// Saves the sounds under "mysounds.dat" and gives the run's end.
testing::AssertionResult Save(TmuxSession& tmux, int* code) {
  if (auto shown = tmux.WaitFor(kMainScreen, std::chrono::seconds(30)); !shown) return shown;
  tmux.Keys({"s"});
  if (auto asked = tmux.WaitFor(kSavePrompt); !asked) return asked;
  tmux.Type("mysounds.dat");
  tmux.Keys({"Enter"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline &&
         !tmux.WaitForExit(std::chrono::milliseconds(0)) &&
         tmux.Screen().find(kSavePrompt) != std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return EndOf(tmux, code);
}

class SaveUnderFaults : public testing::TestWithParam<Fault> {};

// A save over an existing soundfile: the name holds the old bytes or the whole new file, and
// the next save of that name makes it whole and leaves no temporary file.
TEST_P(SaveUnderFaults, TheNameHoldsTheOldFileOrTheWholeNewOne) {
  const Regions regions = RegionsOf(WadKind::kShareware110);
  const Bytes old(1000, 0x42);
  const Fault fault = GetParam();
  ForEachStrike(fault, [&](int nth) {
    Game game(WadKind::kShareware110, /*backed_up=*/true);
    const fs::path saved = game.dir.path() / "MYSOUNDS.DAT";
    wadtools::WriteFileBytes(saved, old);
    FaultRun run(game, OptionsFor(fault, game, nth));
    int code = -1;
    EXPECT_TRUE(Save(run.tmux, &code));
    const bool injected = run.Injected();
    if (!injected) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(wadtools::ReadFileBytes(saved) == regions.dat);
    }
    EXPECT_TRUE(OldOrWhole(saved, regions.dat, &old));
    if (code != kKilled) {
      EXPECT_EQ(Temporaries(game.dir.path()), std::vector<std::string>{});
    }

    TmuxSession again;
    again.Start({(game.dir.path() / "kelvane").string(), "-d"}, game.dir.path());
    EXPECT_TRUE(Save(again, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(wadtools::ReadFileBytes(saved) == regions.dat);
    EXPECT_EQ(Temporaries(game.dir.path()), std::vector<std::string>{});
    EXPECT_TRUE(wadtools::ReadFileBytes(game.wad_path) == game.wad);
    return injected;
  });
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveUnderFaults,
                         testing::Values(Fault::kFullDisk, Fault::kIoError, Fault::kKillAtRename,
                                         Fault::kKillAtFirst, Fault::kKillBeforeDat,
                                         Fault::kKillAtDat),
                         [](const auto& info) { return std::string(FaultName(info.param)); });

}  // namespace
