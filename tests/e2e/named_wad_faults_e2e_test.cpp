// SPDX-License-Identifier: GPL-2.0-or-later
// kelvane -w under the fault injector while it writes its PWAD soundfiles: the backup beside
// the WAD that the first replacement makes, and a save over an existing PWAD. Each write, flush,
// close and rename fails in turn (a full disk, an I/O error), or the program is killed at a
// rename, at the first byte or at the last: afterwards the WAD is byte for byte as it was unless
// the replacement went through, and every soundfile name holds its old bytes or the whole new
// file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_dir.h"
#include "temp_dir.h"
#include "tmux_session.h"
#include "wad_builder.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;
using e2e::kMainScreen;
using wadtools::Bytes;

const fs::path kFaultInject = FAULT_INJECT_PATH;

Bytes Dmx(std::uint16_t rate, std::size_t count, std::uint8_t level) {
  Bytes lump(8 + count, level);
  wadtools::PutLe16(lump, 0, 3);
  wadtools::PutLe16(lump, 2, rate);
  wadtools::PutLe32(lump, 4, static_cast<std::uint32_t>(count));
  return lump;
}

// A WAD of three sounds and a map lump, beside a raw sound and an older PWAD of the user's.
struct Scene {
  Scene() {
    wadtools::WadBuilder builder;
    builder.Add("DSPISTOL", Dmx(11025, 6000, 100));
    builder.Add("MAP01", {});
    builder.Add("DSSHOTGN", Dmx(22050, 9000, 150));
    builder.Add("DSDOROPN", Dmx(11025, 3000, 60));
    wad = builder.Build();
    wadtools::WriteFileBytes(dir.path() / "game.wad", wad);
    wadtools::WriteFileBytes(dir.path() / "new.raw", Bytes(4000, 200));
    wadtools::WriteFileBytes(dir.path() / "mine.wad", old_mine);
  }
  fs::path Wad() const { return dir.path() / "game.wad"; }
  fs::path Backup() const { return dir.path() / "game-orig-sounds.wad"; }
  fs::path Mine() const { return dir.path() / "mine.wad"; }
  testing_support::TempDir dir;
  Bytes wad;
  const Bytes old_mine = Bytes(300, 7);
};

enum class Operation { kReplace, kSave };

// Runs the operation in the scene, under the injector with `fault` when given; gives the exit
// code and whether the fault was injected.
struct Outcome {
  int code = -1;
  bool injected = false;
};

Outcome RunEditor(const Scene& scene, Operation operation, const std::vector<std::string>& fault) {
  testing_support::TempDir scratch;
  std::vector<std::string> command;
  if (!fault.empty()) {
    command = {kFaultInject.string()};
    command.insert(command.end(), fault.begin(), fault.end());
    command.insert(command.end(), {"--report", (scratch.path() / "report").string(), "--"});
  }
  command.insert(command.end(), {e2e::kKelvane.string(), "-d", "-w", "game.wad"});
  TmuxSession tmux;
  tmux.Start(command, scene.dir.path());
  Outcome outcome;
  EXPECT_TRUE(tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
  if (operation == Operation::kReplace) {
    // ".", "..", game.wad, mine.wad, new.raw.
    tmux.Keys({"Right", "Down", "Down", "Down", "Down"});
    EXPECT_TRUE(tmux.WaitFor("You can replace this file."));
    tmux.Keys({"r"});
    EXPECT_TRUE(tmux.WaitFor("? [Y/N]:"));
    tmux.Keys({"y"});
  } else {
    tmux.Keys({"s"});
    EXPECT_TRUE(tmux.WaitFor("Enter Sound filename(.WAD):"));
    tmux.Type("mine.wad");
    tmux.Keys({"Enter"});
  }
  // Either the program ends (the run-time error, or killed), or the main screen waits for "q".
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto exit = tmux.WaitForExit(std::chrono::milliseconds(200))) {
      outcome.code = *exit;
      break;
    }
    const std::string screen = tmux.Screen();
    if (screen.find("? [Y/N]:") == std::string::npos &&
        screen.find("Enter Sound filename") == std::string::npos) {
      tmux.Keys({"q"});
      outcome.code = tmux.WaitForExit(std::chrono::seconds(30)).value_or(-1);
      break;
    }
  }
  if (!fault.empty()) {
    const std::string report = testing_support::ReadText(scratch.path() / "report");
    unsigned long long matched = 0;
    int injected = 0;
    EXPECT_EQ(std::sscanf(report.c_str(), "matched=%llu injected=%d", &matched, &injected), 2)
        << report;
    outcome.injected = injected == 1;
  }
  return outcome;
}

struct Fault {
  const char* what;
  std::vector<std::string> options;  // without --nth
  bool counted;                      // struck at one call after another
};

std::vector<Fault> Faults(std::size_t file_size) {
  const auto kill_at = [](std::size_t byte) {
    return std::vector<std::string>{"--calls", "write", "--path-contains", ".kelvane-",
                                    "--kill-at-byte", std::to_string(byte)};
  };
  return {
      {"full disk", {"--calls", "write,fsync,close,rename", "--path-contains", ".kelvane-",
                     "--action", "errno:ENOSPC"}, true},
      {"I/O error on a flush", {"--calls", "fsync", "--action", "errno:EIO"}, true},
      {"killed at a rename", {"--calls", "rename", "--path-contains", ".kelvane-", "--action",
                              "kill"}, true},
      {"killed at the first byte", kill_at(1), false},
      {"killed at the last byte", kill_at(file_size), false},
  };
}

void CheckFaults(Operation operation) {
  // A run without faults gives the files as they must be when the operation goes through.
  Scene clean;
  ASSERT_EQ(RunEditor(clean, operation, {}).code, 0);
  const Bytes done_wad = wadtools::ReadFileBytes(clean.Wad());
  const fs::path written = operation == Operation::kReplace ? clean.Backup() : clean.Mine();
  const Bytes whole = wadtools::ReadFileBytes(written);
  if (operation == Operation::kReplace) {
    ASSERT_NE(done_wad, clean.wad);
  }
  for (const Fault& fault : Faults(whole.size())) {
    SCOPED_TRACE(fault.what);
    int struck = 0;
    for (int nth = 1; nth < 40; ++nth) {
      SCOPED_TRACE("call " + std::to_string(nth));
      Scene scene;
      std::vector<std::string> options = fault.options;
      if (fault.counted) options.insert(options.end(), {"--nth", std::to_string(nth)});
      const Outcome outcome = RunEditor(scene, operation, options);
      const Bytes wad = wadtools::ReadFileBytes(scene.Wad());
      if (!outcome.injected) {
        // Past the last call the fault can strike: the operation went through.
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(wad, done_wad);
        break;
      }
      ++struck;
      EXPECT_NE(outcome.code, 0);
      // The WAD is written only after the backup has its name: it is as it was, or, where only
      // the backup's last flush failed, as the operation leaves it.
      EXPECT_TRUE(wad == scene.wad) << "the WAD changed";
      const fs::path target = operation == Operation::kReplace ? scene.Backup() : scene.Mine();
      if (fs::exists(target)) {
        const Bytes bytes = wadtools::ReadFileBytes(target);
        EXPECT_TRUE(bytes == whole || (operation == Operation::kSave && bytes == scene.old_mine))
            << target.filename() << " holds " << bytes.size() << " bytes";
      } else {
        EXPECT_EQ(operation, Operation::kReplace) << "the old mine.wad is gone";
      }
      if (!fault.counted) break;
    }
    // Every fault strikes the soundfile at least once.
    EXPECT_GT(struck, 0);
    std::cout << "[ figure ] " << fault.what << ": " << struck << " runs struck\n";
  }
}

TEST(NamedWadFaults, TheBackupOfTheFirstReplacementIsWholeOrAbsentAndTheWadUntouched) {
  CheckFaults(Operation::kReplace);
}

TEST(NamedWadFaults, ASaveOverAPwadLeavesItsOldBytesOrTheWholeNewOne) {
  CheckFaults(Operation::kSave);
}

// A start that only quits: it rolls back a change left unfinished beside the WAD.
int StartAndQuit(const Scene& scene) {
  TmuxSession tmux;
  tmux.Start({e2e::kKelvane.string(), "-d", "-w", "game.wad"}, scene.dir.path());
  EXPECT_TRUE(tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
  tmux.Keys({"q"});
  return tmux.WaitForExit(std::chrono::seconds(30)).value_or(-1);
}

TEST(NamedWadFaults, AReplacementKilledAtAnyCallIsWholeOrUndoneAtTheNextStart) {
  Scene clean;
  ASSERT_EQ(RunEditor(clean, Operation::kReplace, {}).code, 0);
  const Bytes done_wad = wadtools::ReadFileBytes(clean.Wad());
  const Bytes whole_backup = wadtools::ReadFileBytes(clean.Backup());
  struct Fault {
    const char* what;
    std::vector<std::string> options;
  };
  const Fault faults[] = {
      // Only the calls on the scene's files count: the terminal's writes and, under
      // AddressSanitizer, the runtime's own pipe write are no part of the replacement.
      {"killed",
       {"--calls", "write,pwrite64,fsync,rename,ftruncate", "--path-contains", "doomedit-",
        "--action", "kill"}},
      {"full disk",
       {"--calls", "write,pwrite64,fsync,rename", "--path-contains", "doomedit-", "--action",
        "errno:ENOSPC"}},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    int struck = 0;
    for (int nth = 1; nth < 60; ++nth) {
      SCOPED_TRACE("call " + std::to_string(nth));
      Scene scene;
      std::vector<std::string> options = fault.options;
      options.insert(options.end(), {"--nth", std::to_string(nth)});
      const Outcome outcome = RunEditor(scene, Operation::kReplace, options);
      if (!outcome.injected) {
        EXPECT_EQ(wadtools::ReadFileBytes(scene.Wad()), done_wad);
        break;
      }
      ++struck;
      EXPECT_NE(outcome.code, 0);
      // The next start puts the WAD back together: the old one, or the whole change.
      EXPECT_EQ(StartAndQuit(scene), 0);
      const Bytes wad = wadtools::ReadFileBytes(scene.Wad());
      EXPECT_TRUE(wad == scene.wad || wad == done_wad) << "the WAD is neither old nor new";
      EXPECT_FALSE(fs::exists(scene.dir.path() / "game.wad-journal"));
      if (wad == done_wad) {
        EXPECT_EQ(wadtools::ReadFileBytes(scene.Backup()), whole_backup);
      }
      if (fs::exists(scene.Backup())) {
        EXPECT_EQ(wadtools::ReadFileBytes(scene.Backup()), whole_backup);
      }
    }
    EXPECT_GT(struck, 3);
    std::cout << "[ figure ] replacement " << fault.what << ": " << struck << " runs struck\n";
  }
}

}  // namespace
