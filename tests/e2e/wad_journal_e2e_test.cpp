// SPDX-License-Identifier: GPL-2.0-or-later
// The real sound editor killed at every step of a load and of a replacement: the fault injector
// kills it before each write, flush, rename or cut of a file in the game directory, or inside
// its writes of the WAD. Then the next program that opens the WAD runs: the picture editor
// extracting a picture, or the sound editor's next start. A journal found then is rolled back,
// and the WAD is byte for byte the old one; without one, the WAD is the old one or the whole
// new one and stays so. The next run goes through either way and leaves no journal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "file_browser.h"
#include "game_dir.h"
#include "kelvane_wad.h"
#include "temp_dir.h"
#include "tmux_session.h"
#include "wad_builder.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;
using e2e::Game;
using e2e::kMainScreen;
using e2e::SelectFile;
using e2e::TmuxSession;
using testing_support::ReadText;
using wadtools::Bytes;
using wadtools::WadKind;

const fs::path kFaultInject = FAULT_INJECT_PATH;
const fs::path kQuillon = QUILLON_PATH;
constexpr int kKilled = 128 + 9;

enum class Change { kLoad, kReplace };
enum class Next { kQuillon, kKelvane };

// A shareware game whose WAD is named as both programs open it, with the file that the change
// puts into it, and the WAD as the change leaves it.
struct Scene {
  explicit Scene(Change change) : game(WadKind::kShareware110, /*backed_up=*/true) {
    const fs::path wad = game.dir.path() / "doom1.wad";
    fs::rename(game.wad_path, wad);
    game.wad_path = wad;
    journal = game.dir.path() / "doom1.wad-journal";
    const wadtools::BuiltWad built = testing_support::GameWad(WadKind::kShareware110);
    new_wad = game.wad;
    if (change == Change::kLoad) {
      // Every sample of the 49 sounds changed, the headers kept: a soundfile saved after
      // replacements.
      for (int n = 1; n <= 49; ++n) {
        const auto first = static_cast<std::size_t>(built.layout.Position(n)) + 1;
        for (std::int32_t i = 0; i < built.layout.Length(n); ++i) {
          new_wad[first + static_cast<std::size_t>(i)] =
              static_cast<std::uint8_t>(1 + (i * 7 + n) % 250);
        }
      }
      const std::size_t start = wadtools::SoundOffsetOf(WadKind::kShareware110);
      file = "NEW.DAT";
      wadtools::WriteFileBytes(
          game.dir.path() / file,
          Bytes(new_wad.begin() + static_cast<std::ptrdiff_t>(start),
                new_wad.begin() + static_cast<std::ptrdiff_t>(start + e2e::kDatSize)));
    } else {
      const Bytes raw(3000, 0x33);
      const auto first = static_cast<std::size_t>(built.layout.Position(1)) + 1;
      for (std::int32_t i = 0; i < built.layout.Length(1); ++i) {
        const auto at = static_cast<std::size_t>(i);
        new_wad[first + at] = at < raw.size() ? raw[at] : 128;
      }
      file = "BANG.RAW";
      wadtools::WriteFileBytes(game.dir.path() / file, raw);
    }
  }
  Game game;
  fs::path journal;
  std::string file;
  Bytes new_wad;
};

// Runs the editor under the fault injector with `fault`, makes the change, and gives the run's
// exit code and whether the fault struck.
struct Outcome {
  int code = -1;
  bool injected = false;
  unsigned long long matched = 0;
};

Outcome RunChange(const Scene& scene, Change change, const std::vector<std::string>& fault) {
  testing_support::TempDir scratch;
  const fs::path report = scratch.path() / "report";
  std::vector<std::string> command = {kFaultInject.string()};
  command.insert(command.end(), fault.begin(), fault.end());
  command.insert(command.end(), {"--report", report.string(), "--",
                                 (scene.game.dir.path() / "kelvane").string(), "-d"});
  TmuxSession tmux;
  tmux.Start(command, scene.game.dir.path());
  Outcome outcome;
  EXPECT_TRUE(tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
  tmux.Keys({"Right"});
  EXPECT_TRUE(SelectFile(tmux, scene.file));
  tmux.Keys({change == Change::kLoad ? "l" : "r"});
  EXPECT_TRUE(tmux.WaitFor("[Y/N]:"));
  tmux.Keys({"y"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<int> exit = tmux.WaitForExit(std::chrono::milliseconds(0))) {
      outcome.code = *exit;
      break;
    }
    if (tmux.Screen().find("[Y/N]:") == std::string::npos) {
      tmux.Keys({"q"});
      outcome.code = tmux.WaitForExit(std::chrono::seconds(30)).value_or(-1);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string text = ReadText(report);
  int injected = -1;
  EXPECT_EQ(std::sscanf(text.c_str(), "matched=%llu injected=%d", &outcome.matched, &injected), 2)
      << "report: \"" << text << "\"";
  outcome.injected = injected == 1;
  return outcome;
}

// The next run of a program that opens the WAD, which must go through.
void RunNext(const Scene& scene, Next next) {
  TmuxSession tmux;
  if (next == Next::kQuillon) {
    tmux.Start({kQuillon.string(), "HELP1", "-e", "help1.ppm"}, scene.game.dir.path());
    EXPECT_EQ(tmux.WaitForExit(std::chrono::seconds(30)), 0) << tmux.Screen();
    EXPECT_TRUE(fs::exists(scene.game.dir.path() / "help1.ppm"));
    fs::remove(scene.game.dir.path() / "help1.ppm");
    return;
  }
  tmux.Start({(scene.game.dir.path() / "kelvane").string(), "-d"}, scene.game.dir.path());
  ASSERT_TRUE(tmux.WaitFor(kMainScreen, std::chrono::seconds(30)));
  tmux.Keys({"q"});
  EXPECT_EQ(tmux.WaitForExit(std::chrono::seconds(30)), 0);
}

// The calls counted: those on the files of the game directory (the WAD, the journal, the
// directory itself) that write, flush, rename or cut.
std::vector<std::string> Counted(const Scene& scene) {
  return {"--calls", "write,fsync,rename,ftruncate", "--path-contains",
          scene.game.dir.path().filename().string()};
}

// After the killed (or finished) run and the next one: the WAD as it must be.
void ExpectWholeOrOld(const Scene& scene, bool journal_left, const Bytes& after_kill) {
  const Bytes wad = wadtools::ReadFileBytes(scene.game.wad_path);
  EXPECT_FALSE(fs::exists(scene.journal)) << "the next run left the journal";
  if (journal_left) {
    EXPECT_TRUE(wad == scene.game.wad) << "a journal was there, but the WAD is not the old one";
  } else {
    EXPECT_TRUE(wad == after_kill) << "the next run changed a WAD without a journal";
    EXPECT_TRUE(wad == scene.game.wad || wad == scene.new_wad)
        << "without a journal the WAD is neither the old nor the new one";
  }
}

class KilledChange : public testing::TestWithParam<std::tuple<Change, Next>> {};

TEST_P(KilledChange, TheNextRunFindsTheOldWadOrTheWholeNewOne) {
  const auto [change, next] = GetParam();
  unsigned long long calls = 0;
  {
    Scene count(change);
    const Outcome whole = RunChange(count, change, Counted(count));
    ASSERT_EQ(whole.code, 0);
    ASSERT_TRUE(wadtools::ReadFileBytes(count.game.wad_path) == count.new_wad);
    ASSERT_FALSE(fs::exists(count.journal));
    calls = whole.matched;
    ASSERT_GE(calls, 5u) << "the journal's write, flush and rename, the WAD's write and flush";
  }
  int journals = 0;
  for (unsigned long long nth = 1; nth <= calls + 1; ++nth) {
    SCOPED_TRACE("killed before call " + std::to_string(nth) + " of " + std::to_string(calls));
    Scene scene(change);
    std::vector<std::string> fault = Counted(scene);
    fault.insert(fault.end(), {"--nth", std::to_string(nth), "--action", "kill"});
    const Outcome run = RunChange(scene, change, fault);
    EXPECT_EQ(run.injected, nth <= calls);
    EXPECT_EQ(run.code, run.injected ? kKilled : 0);
    const bool journal_left = fs::exists(scene.journal);
    journals += journal_left ? 1 : 0;
    const Bytes after_kill = wadtools::ReadFileBytes(scene.game.wad_path);
    RunNext(scene, next);
    ExpectWholeOrOld(scene, journal_left, after_kill);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(journals, 0) << "no kill left a journal to roll back";
  RecordProperty("calls", static_cast<int>(calls));
  RecordProperty("journals_rolled_back", journals);
  // Killed inside the writes of the WAD, a part of a write out.
  for (const unsigned long long byte : {1ull, change == Change::kLoad ? 100000ull : 1000ull}) {
    SCOPED_TRACE("killed at byte " + std::to_string(byte) + " of the WAD's writes");
    Scene scene(change);
    const Outcome run = RunChange(scene, change,
                                  {"--calls", "write", "--path-contains", "doom1.wad",
                                   "--kill-at-byte", std::to_string(byte)});
    EXPECT_TRUE(run.injected);
    EXPECT_EQ(run.code, kKilled);
    EXPECT_TRUE(fs::exists(scene.journal));
    const Bytes after_kill = wadtools::ReadFileBytes(scene.game.wad_path);
    EXPECT_FALSE(after_kill == scene.game.wad) << "the kill struck before the WAD was written";
    RunNext(scene, next);
    ExpectWholeOrOld(scene, true, after_kill);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KilledChange,
    testing::Combine(testing::Values(Change::kLoad, Change::kReplace),
                     testing::Values(Next::kQuillon, Next::kKelvane)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == Change::kLoad ? "Load" : "Replace") +
             (std::get<1>(info.param) == Next::kQuillon ? "ThenQuillon" : "ThenKelvane");
    });

}  // namespace
