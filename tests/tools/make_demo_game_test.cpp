// SPDX-License-Identifier: GPL-2.0-or-later
// make_demo_game run as a program into scratch directories: its exit codes, streams and files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo_content.h"
#include "kelvane_wad.h"
#include "temp_dir.h"
#include "require_peer.h"

namespace wadtools {
namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code;
  std::string out;
  std::string err;
};

std::string Text(const fs::path& path) {
  const Bytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class MakeDemoGame : public testing::Test {
 protected:
  Result Run(const std::string& arguments) {
    const fs::path out = scratch_.path() / "out", err = scratch_.path() / "err";
    const std::string command =
        std::string(MAKE_DEMO_GAME) + " " + arguments + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(out), Text(err)};
  }
  fs::path Game() const { return scratch_.path() / "game"; }
  std::string GameArg() const { return Game().string(); }

  static Bytes Expected(WadKind kind) {
    return BuildKelvaneWad(kind, GatherDemoContent({}).content).bytes;
  }

  testing_support::TempDir scratch_;
};

TEST_F(MakeDemoGame, BuildsTheDirectoryAndLeavesItAsItIsWhenUpToDate) {
  const Result first = Run(GameArg() + " --synthesized");
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const Bytes wad = ReadFileBytes(Game() / "DOOM1.WAD");
  EXPECT_EQ(wad.size(), 4274218u);
  EXPECT_EQ(wad, Expected(WadKind::kShareware110));
  EXPECT_EQ(Text(Game() / "KELVANE.DOC"), Text(KELVANE_DOC_PATH));
  EXPECT_NE(first.out.find("DOOM1.WAD: written (shareware 1.10, 4274218 bytes)"), std::string::npos)
      << first.out;

  const auto written = fs::last_write_time(Game() / "DOOM1.WAD");
  const Result again = Run(GameArg() + " --synthesized");
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(again.out.find("DOOM1.WAD: up to date"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("KELVANE.DOC: up to date"), std::string::npos) << again.out;
  EXPECT_EQ(fs::last_write_time(Game() / "DOOM1.WAD"), written);
  EXPECT_EQ(std::distance(fs::directory_iterator(Game()), fs::directory_iterator()), 2);
}

TEST_F(MakeDemoGame, SwitchingKindsReplacesTheWadAndDropsOnlyStaleBackups) {
  ASSERT_EQ(Run(GameArg() + " --synthesized --kind shareware-0.99").exit_code, 0);
  EXPECT_EQ(fs::file_size(Game() / "DOOM1.WAD"), 4207819u);
  const Bytes wad = Expected(WadKind::kCommercial);
  const BuiltWad built = BuildKelvaneWad(WadKind::kCommercial, GatherDemoContent({}).content);
  const std::size_t dat = SoundOffsetOf(WadKind::kCommercial);
  WriteFileBytes(Game() / "origdoom.dat", Bytes(wad.begin() + dat, wad.begin() + dat + 499712));
  WriteFileBytes(Game() / "ORIGDOOM.DAC", Bytes(142336, 1));
  fs::rename(Game() / "KELVANE.DOC", Game() / "kelvane.doc");

  const Result result = Run("--kind commercial --synthesized " + GameArg());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadFileBytes(Game() / "DOOM.WAD"), built.bytes);
  EXPECT_FALSE(fs::exists(Game() / "DOOM1.WAD"));
  EXPECT_TRUE(fs::exists(Game() / "origdoom.dat")) << "it holds the new WAD's base region";
  EXPECT_FALSE(fs::exists(Game() / "ORIGDOOM.DAC")) << "it holds other bytes";
  EXPECT_EQ(Text(Game() / "kelvane.doc"), Text(KELVANE_DOC_PATH)) << "found in any case";
  EXPECT_FALSE(fs::exists(Game() / "KELVANE.DOC"));
}

TEST_F(MakeDemoGame, NeverReplacesAWadThatHoldsLevels) {
  struct Row {
    const char* file;
    const char* level;
  };
  for (const Row& row : {Row{"doom.wad", "E1M1"}, Row{"DOOM1.WAD", "MAP07"}}) {
    fs::remove_all(Game());
    fs::create_directory(Game());
    const Bytes game = WadBuilder().Add("PLAYPAL", Bytes(768)).Add(row.level, {}).Build();
    WriteFileBytes(Game() / row.file, game);
    const Result result = Run(GameArg() + " --synthesized");
    EXPECT_EQ(result.exit_code, 1) << row.file;
    EXPECT_NE(result.err.find("holds game levels"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFileBytes(Game() / row.file), game) << row.file;
    EXPECT_EQ(std::distance(fs::directory_iterator(Game()), fs::directory_iterator()), 1);
  }
}

TEST_F(MakeDemoGame, RefusesBadCommandLines) {
  struct Row {
    std::string arguments;
    int exit_code;
  };
  const Row rows[] = {
      {"", 2},
      {GameArg() + " --kind registered", 2},
      {GameArg() + " --kind", 2},
      {GameArg() + " other", 2},
      {GameArg() + " --synthesized --freedoom " + FREEDOOM1_WAD, 2},
      {GameArg() + " --freedoom " + (scratch_.path() / "missing.wad").string(), 1},
  };
  for (const Row& row : rows) {
    const Result result = Run(row.arguments);
    EXPECT_EQ(result.exit_code, row.exit_code) << row.arguments;
    EXPECT_NE(result.err.find("make_demo_game: "), std::string::npos) << row.arguments;
    if (row.exit_code == 2) {
      EXPECT_NE(result.err.find("usage:"), std::string::npos) << row.arguments;
    }
  }
  EXPECT_FALSE(fs::exists(Game()));
}

TEST_F(MakeDemoGame, TakesFreedoomWhenItIsInstalled) {
  REQUIRE_PEER(fs::exists(FREEDOOM1_WAD), "Freedoom");
  const Result result = Run(GameArg() + " --kind commercial");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("Sounds: 61 from freedoom1.wad"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Pictures: 12 from freedoom1.wad"), std::string::npos) << result.out;
  EXPECT_TRUE(fs::exists(Game() / "DOOM.WAD"));
}

}  // namespace
}  // namespace wadtools
