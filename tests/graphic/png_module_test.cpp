// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG module: libpng is loaded by the runs that read or write a PNG and by no
// other, and a program whose module is missing still extracts and stores PPMs, while its PNG
// runs fail with status 14 and leave no file and the WAD as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures.h"

namespace qtest {
namespace {

// The dynamic loader's report of every library it loads, on standard error.
const run_options loader_report{.wrapper = {"/usr/bin/env", "LD_DEBUG=files"}};

bool loads(const run_result& result, const std::string& library) {
  return result.err.find("file=" + library) != std::string::npos;
}

TEST(png_module, only_png_runs_load_libpng) {
  scratch_dir dir("png_module_loads");
  wadtools::WriteFileBytes(dir / "doom.wad", game_wad().Build());
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of({{1, 2}, {3, -1}}));

  const struct {
    std::vector<std::string> args;
    bool png;
  } cases[] = {
      {{"HELP1"}, false},
      {{"HELP1", "-e", "out.ppm"}, false},
      {{"HELP1", "-s", "in.ppm", "-v"}, false},
      {{"HELP1", "-e", "out.png"}, true},
      {{"HELP1", "-s", "out.png"}, true},
  };
  for (const auto& c : cases) {
    const run_result result = run_quillon(dir.path(), c.args, loader_report);
    const std::string words = c.args.size() > 1 ? c.args[1] + " " + c.args[2] : c.args[0];
    ASSERT_EQ(result.status, 0) << words << result.err;
    EXPECT_EQ(loads(result, "libpng16.so.16"), c.png) << words;
    EXPECT_EQ(result.err.find("quillon-png.so") != std::string::npos, c.png) << words;
  }
}

TEST(png_module, without_the_module_ppm_runs_work_and_png_runs_fail_with_14) {
  scratch_dir dir("png_module_missing");
  // The program alone in a directory of its own: the module is not where it looks for it.
  std::filesystem::create_directory(dir / "bin");
  const std::filesystem::path lonely = dir / "bin" / "quillon";
  std::filesystem::copy_file(quillon_path(), lonely);
  std::filesystem::create_directory(dir / "game");
  const Bytes wad = game_wad().Build();
  wadtools::WriteFileBytes(dir / "game" / "doom.wad", wad);
  wadtools::WriteFileBytes(dir / "game" / "in.ppm", ppm_of({{1, 2}, {3, -1}}));
  const std::filesystem::path game = dir / "game";

  const run_result ppm = run_program(game, {lonely.string(), "HELP1", "-e", "out.ppm"});
  ASSERT_EQ(ppm.status, 0) << ppm.err;
  const run_result reference = run_quillon(game, {"HELP1", "-e", "reference.ppm"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  EXPECT_EQ(wadtools::ReadFileBytes(game / "out.ppm"),
            wadtools::ReadFileBytes(game / "reference.ppm"));

  const std::string missing = "Can't load the PNG module " + (dir / "bin").string() + "/";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"HELP1", "-e", "out.png"},
        std::vector<std::string>{"HELP1", "-s", "reference.png"}}) {
    if (args[1] == "-s") {
      ASSERT_EQ(run_quillon(game, {"HELP1", "-e", "reference.png"}).status, 0);
    }
    std::vector<std::string> words{lonely.string()};
    words.insert(words.end(), args.begin(), args.end());
    const run_result png = run_program(game, words);
    EXPECT_EQ(png.status, 14) << args[1];
    EXPECT_EQ(png.err.rfind(missing, 0), 0u) << png.err;
    EXPECT_FALSE(std::filesystem::exists(game / "out.png"));
    EXPECT_EQ(wadtools::ReadFileBytes(game / "doom.wad"), wad) << args[1];
  }
}

}  // namespace
}  // namespace qtest
