// SPDX-License-Identifier: GPL-2.0-or-later
// QUILLON against the real data and the real tools of the field: every picture of Freedoom 1
// extracted and stored back, a Doom engine (chocolate-doom, headless) on a WAD whose title
// screen, help screen and status bar went through a round trip, and PPMs as ImageMagick and
// GIMP save them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "engine.h"
#include "fixtures.h"
#include "freedoom_wad.h"
#include "peers.h"
#include "require_peer.h"
#include "wad_edit.h"
#include "wad_reader.h"

namespace qtest {
namespace {

TEST(freedoom_round_trip, every_picture_keeps_its_size_insertion_point_and_pixels) {
  REQUIRE_PEER(std::filesystem::exists(freedoom1), "Freedoom (package freedoom)");
  const game_wad_data game = freedoom_game_wad();
  ASSERT_EQ(game.pictures.size(), 2253u);
  scratch_dir dir("freedoom", fast_temp());
  wadtools::WriteFileBytes(dir / "doom.wad", game.bytes);

  // Four runs at a time: extractions share the WAD's lock, stores take it alone.
  std::vector<run_result> extracted(game.pictures.size()), stored(game.pictures.size());
  std::vector<std::thread> workers;
  constexpr std::size_t worker_count = 4;
  for (std::size_t w = 0; w < worker_count; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t i = w; i < game.pictures.size(); i += worker_count) {
        const std::string ppm = std::to_string(i) + ".ppm";
        extracted[i] = run_quillon(dir.path(), {game.pictures[i], "-e", ppm});
        if (extracted[i].status == 0)
          stored[i] = run_quillon(dir.path(), {game.pictures[i], "-s", ppm});
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  const Bytes after = wadtools::ReadFileBytes(dir / "doom.wad");
  const quillon::palette colors = working_palette_of(game.bytes);
  int at_zero = 0;
  for (std::size_t i = 0; i < game.pictures.size(); ++i) {
    const std::string& name = game.pictures[i];
    const Bytes old_lump = lump_named(game.bytes, name);
    const int width = wadtools::GetLe16(old_lump, 0), height = wadtools::GetLe16(old_lump, 2);
    ASSERT_EQ(extracted[i].status, 0) << name << extracted[i].err;
    if (width > 320 || height > 200) {
      // PUNGB0 is 345 pixels wide: the store refuses it, and its lump stays.
      EXPECT_EQ(stored[i].status, 6) << name;
      EXPECT_EQ(stored[i].err, "Input drawing must be less than or equal to 320x200\n") << name;
      EXPECT_EQ(lump_named(after, name), old_lump) << name;
      continue;
    }
    ASSERT_EQ(stored[i].status, 0) << name << stored[i].err;
    const Bytes new_lump = lump_named(after, name);
    EXPECT_EQ(Bytes(new_lump.begin(), new_lump.begin() + 8),
              Bytes(old_lump.begin(), old_lump.begin() + 8))
        << name << ": size or insertion point changed";
    at_zero += wadtools::GetLe16(old_lump, 4) == 0 && wadtools::GetLe16(old_lump, 6) == 0;
    // Every pixel keeps its colour, and the transparent ones stay transparent.
    const quillon::bytes before_pixels = decoded_picture(old_lump, colors);
    const quillon::bytes after_pixels = decoded_picture(new_lump, colors);
    for (std::size_t p = 0; p < before_pixels.size(); p += 3) {
      const quillon::rgb a{before_pixels[p], before_pixels[p + 1], before_pixels[p + 2]};
      const quillon::rgb b{after_pixels[p], after_pixels[p + 1], after_pixels[p + 2]};
      if (a != b) {
        ADD_FAILURE() << name << ": pixel " << p / 3 << " changed";
        break;
      }
    }
  }
  EXPECT_EQ(at_zero, 291);  // TITLEPIC, HELP1, STBAR and the other full-screen pictures among them
}

// TITLEPIC, HELP1 and STBAR extracted and stored back, then, with `help_as_title`, HELP1's PPM
// also stored as TITLEPIC, so that the engine draws it at start. `insert` is given to every
// store (empty: none).
void prepare_engine_wad(const scratch_dir& dir, const std::vector<std::string>& insert,
                        bool help_as_title) {
  wadtools::WriteFileBytes(dir / "doom.wad", freedoom_game_wad().bytes);
  for (const char* name : {"TITLEPIC", "HELP1", "STBAR"}) {
    const std::string ppm = std::string(name) + ".ppm";
    ASSERT_EQ(run_quillon(dir.path(), {name, "-e", ppm}).status, 0) << name;
    std::vector<std::string> args{name, "-s", ppm};
    args.insert(args.end(), insert.begin(), insert.end());
    const run_result stored = run_quillon(dir.path(), args);
    ASSERT_EQ(stored.status, 0) << name << stored.err;
  }
  if (help_as_title) {
    ASSERT_EQ(run_quillon(dir.path(), {"TITLEPIC", "-s", "HELP1.ppm"}).status, 0);
  }
}

TEST(engine, plays_a_level_and_shows_the_title_after_round_trips) {
  REQUIRE_PEER(std::filesystem::exists(freedoom1), "Freedoom (package freedoom)");
  REQUIRE_PEER(std::filesystem::exists(chocolate_doom), "chocolate-doom");
  {
    scratch_dir dir("engine_level", fast_temp());
    prepare_engine_wad(dir, {}, false);
    // The demo plays the first level with the status bar drawn, then reports its timing.
    const engine_run level = run_engine(dir, dir / "doom.wad", {"-timedemo", "demo1"}, false);
    EXPECT_NE(level.output.find("timed "), std::string::npos) << level.output;
    EXPECT_EQ(level.output.find("Bad V_DrawPatch"), std::string::npos) << level.output;
    const engine_run title = run_engine(dir, dir / "doom.wad", {}, true);
    EXPECT_EQ(title.status, -1) << title.output;
    EXPECT_EQ(title.output.find("Bad V_DrawPatch"), std::string::npos) << title.output;
  }
  {
    scratch_dir dir("engine_help", fast_temp());
    prepare_engine_wad(dir, {}, true);
    const engine_run title = run_engine(dir, dir / "doom.wad", {}, true);
    EXPECT_EQ(title.status, -1) << title.output;
    EXPECT_EQ(title.output.find("Bad V_DrawPatch"), std::string::npos) << title.output;
  }
}

// The same round trips with the insertion point that a comment value of 0 used to give, the
// middle of the bottom line: the engine stops drawing the status bar and the title screen.
TEST(engine, stops_on_pictures_moved_to_the_middle_of_their_bottom_line) {
  REQUIRE_PEER(std::filesystem::exists(freedoom1), "Freedoom (package freedoom)");
  REQUIRE_PEER(std::filesystem::exists(chocolate_doom), "chocolate-doom");
  scratch_dir dir("engine_moved", fast_temp());
  wadtools::WriteFileBytes(dir / "doom.wad", freedoom_game_wad().bytes);
  for (const auto& [name, point] :
       {std::pair<const char*, const char*>{"TITLEPIC", "160,200"}, {"STBAR", "160,32"}}) {
    const std::string ppm = std::string(name) + ".ppm";
    ASSERT_EQ(run_quillon(dir.path(), {name, "-e", ppm}).status, 0);
    ASSERT_EQ(run_quillon(dir.path(), {name, "-s", ppm, "-i", point}).status, 0);
  }
  const engine_run level = run_engine(dir, dir / "doom.wad", {"-timedemo", "demo1"}, false);
  EXPECT_NE(level.output.find("Bad V_DrawPatch"), std::string::npos) << level.output;
  const engine_run title = run_engine(dir, dir / "doom.wad", {}, true);
  EXPECT_NE(title.status, -1);
  EXPECT_NE(title.output.find("Bad V_DrawPatch"), std::string::npos) << title.output;
}

// Saved by ImageMagick's convert ("# 0 -1" kept, an empty comment added) and with GIMP's header
// comment: the same pixels as quillon's own extraction of M_SKULL1, stored with the comment's
// insertion point, or the default when the comment holds none.
TEST(paint_programs, headers_of_imagemagick_and_gimp_store_with_the_right_insertion_point) {
  const std::filesystem::path data = QUILLON_TEST_DATA;
  const Bytes own = wadtools::ReadFileBytes(data / "m_skull1.ppm");
  struct header_case {
    const char* file;
    std::int16_t left, top;
  };
  Bytes reference;
  for (const header_case& c :
       {header_case{"m_skull1.ppm", 0, -1}, header_case{"m_skull1_imagemagick.ppm", 0, -1},
        header_case{"m_skull1_gimp.ppm", 10, 19}}) {
    scratch_dir dir("paint");
    wadtools::WriteFileBytes(dir / "doom.wad", game_wad({{"PIC", two_by_three_lump()}}).Build());
    std::filesystem::copy_file(data / c.file, dir / "in.ppm");
    const run_result result = run_quillon(dir.path(), {"pic", "-s", "in.ppm"});
    ASSERT_EQ(result.status, 0) << c.file << result.err;
    Bytes lump = lump_named(wadtools::ReadFileBytes(dir / "doom.wad"), "PIC");
    EXPECT_EQ(static_cast<std::int16_t>(wadtools::GetLe16(lump, 4)), c.left) << c.file;
    EXPECT_EQ(static_cast<std::int16_t>(wadtools::GetLe16(lump, 6)), c.top) << c.file;
    wadtools::PutLe32(lump, 4, 0);
    if (reference.empty()) reference = lump;
    EXPECT_EQ(lump, reference) << c.file << ": pixels differ";
  }
}

// ImageMagick itself: an extracted picture read and written again by convert stores back to
// the same lump.
TEST(paint_programs, imagemagick_round_trip_keeps_the_lump) {
  const std::string convert = IMAGEMAGICK_CONVERT;
  REQUIRE_PEER(!convert.empty(), "ImageMagick's convert (package imagemagick)");
  const std::vector<std::vector<int>> rows{{1, -1, 3, 4}, {-1, 6, 7, -1}, {9, 10, -1, 12}};
  for (const auto& [left, top] : {std::pair<std::int16_t, std::int16_t>{0, 0}, {-138, -104}}) {
    scratch_dir dir("imagemagick");
    const Bytes wad = game_wad({{"PIC", picture_lump(rows, left, top)}}).Build();
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    ASSERT_EQ(run_quillon(dir.path(), {"pic", "-e", "p.ppm"}).status, 0);
    const std::string command =
        "cd '" + dir.path().string() + "' && '" + convert + "' p.ppm -flop -flop edited.ppm";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const run_result back = run_quillon(dir.path(), {"pic", "-s", "edited.ppm"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << left << "," << top;
  }
}

}  // namespace
}  // namespace qtest
