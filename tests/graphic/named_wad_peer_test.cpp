// SPDX-License-Identifier: GPL-2.0-or-later
// QUILLON with -w on the WADs modders have and with their tools: Freedoom 1 and 2 read where
// the package installed them, PWADs made by QUILLON from nothing and by DeuTex, played by
// chocolate-doom, and pictures saved again by GIMP, ImageMagick, netpbm and PIL, which drop
// the insertion point.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "engine.h"
#include "fixtures.h"
#include "freedoom_wad.h"
#include "peers.h"
#include "png_files.h"
#include "require_peer.h"
#include "wad_reader.h"

namespace qtest {
namespace {

const std::filesystem::path freedoom2 = "/usr/share/games/doom/freedoom2.wad";
const std::filesystem::path deutex = "/usr/games/deutex";
const std::filesystem::path gimp = "/usr/bin/gimp";

struct listed {
  std::string name;
  int width = 0, height = 0, left = 0, top = 0;
  long size = 0;
};

std::vector<listed> parse_listing(const std::string& text) {
  std::vector<listed> lines;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    std::istringstream fields(row);
    listed l;
    std::getline(fields, l.name, '\t');
    fields >> l.width >> l.height >> l.left >> l.top >> l.size;
    lines.push_back(l);
  }
  return lines;
}

int le16(const Bytes& lump, std::size_t at) {
  return static_cast<std::int16_t>(wadtools::GetLe16(lump, at));
}

// The data of the last lump of that name, as an engine takes it.
Bytes last_lump(const wadtools::WadReader& wad, const Bytes& bytes, const std::string& name) {
  for (auto it = wad.Lumps().rbegin(); it != wad.Lumps().rend(); ++it) {
    if (it->name == name)
      return Bytes(bytes.begin() + it->offset, bytes.begin() + it->offset + it->size);
  }
  ADD_FAILURE() << "no lump " << name;
  return {};
}

// The same size, insertion point and colours, the lumps' own bytes aside.
::testing::AssertionResult same_picture(const Bytes& a, const Bytes& b,
                                        const quillon::palette& colors) {
  if (a.size() < 8 || b.size() < 8 || !std::equal(a.begin(), a.begin() + 8, b.begin())) {
    return ::testing::AssertionFailure() << "size or insertion point differ";
  }
  if (decoded_picture(a, colors) != decoded_picture(b, colors)) {
    return ::testing::AssertionFailure() << "pixels differ";
  }
  return ::testing::AssertionSuccess();
}

bool unchanged_since(const std::filesystem::path& path, const struct stat& before) {
  struct stat now {};
  return ::stat(path.c_str(), &now) == 0 && now.st_size == before.st_size &&
         now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

int shell(const scratch_dir& dir, const std::string& command) {
  // The tools' messages go to a log in the directory; a command's own redirections stay its own.
  const std::string line =
      "cd '" + dir.path().string() + "' && { " + command + "; } </dev/null 2>>tools.log";
  return std::system(line.c_str());
}

struct installed_case {
  const char* label;
  std::filesystem::path path;
  std::size_t pictures;
};

void PrintTo(const installed_case& c, std::ostream* os) { *os << c.label; }

class freedoom_as_installed : public testing::TestWithParam<installed_case> {};

// Read where the package put it: -l lists every picture, each extracts to PPM and to PNG, and
// stored back into a copy, the PPM first (extracted again from the copy as PNG) and the PNG
// after it, each keeps its size, insertion point and every pixel. The installed file is never
// written to. Four runs at a time, each with a copy of its own, so that the stores do not wait
// for each other. Under the sanitizers, whose runs take about ten times as long, every eighth
// picture goes through the four runs (the listing still covers all of them).
TEST_P(freedoom_as_installed, lists_extracts_and_stores_back_every_picture) {
  const installed_case& c = GetParam();
  REQUIRE_PEER(std::filesystem::exists(c.path), "Freedoom (package freedoom)");
  struct stat before {};
  ASSERT_EQ(::stat(c.path.c_str(), &before), 0);
  const Bytes bytes = wadtools::ReadFileBytes(c.path);
  const wadtools::WadReader reader(bytes);
  const quillon::palette colors = working_palette_of(bytes);

  scratch_dir dir(c.label, fast_temp());
  const run_result listing = run_quillon(dir.path(), {"-w", c.path.string(), "-l"});
  ASSERT_EQ(listing.status, 0) << listing.err;
  const std::vector<listed> pictures = parse_listing(listing.out);
  ASSERT_EQ(pictures.size(), c.pictures);
  for (const listed& l : pictures) {
    const Bytes lump = last_lump(reader, bytes, l.name);
    ASSERT_EQ(l.width, le16(lump, 0)) << l.name;
    ASSERT_EQ(l.height, le16(lump, 2)) << l.name;
    ASSERT_EQ(l.left, le16(lump, 4)) << l.name;
    ASSERT_EQ(l.top, le16(lump, 6)) << l.name;
    ASSERT_EQ(l.size, static_cast<long>(lump.size())) << l.name;
  }

#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t every = 8;
#else
  constexpr std::size_t every = 1;
#endif
  constexpr std::size_t worker_count = 4;
  for (std::size_t w = 0; w < worker_count; ++w) {
    wadtools::WriteFileBytes(dir / ("copy" + std::to_string(w) + ".wad"), bytes);
  }
  struct runs {
    run_result ppm_out, png_out, ppm_back, png_back;
  };
  std::vector<runs> results(pictures.size());
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < worker_count; ++w) {
    workers.emplace_back([&, w] {
      const std::string copy = "copy" + std::to_string(w) + ".wad";
      for (std::size_t i = w * every; i < pictures.size(); i += worker_count * every) {
        const std::string& name = pictures[i].name;
        const std::string n = std::to_string(i);
        runs& r = results[i];
        r.ppm_out = run_quillon(dir.path(), {"-w", c.path.string(), name, "-e", n + ".ppm"});
        r.png_out = run_quillon(dir.path(), {"-w", c.path.string(), name, "-e", n + ".png"});
        if (r.ppm_out.status != 0 || r.png_out.status != 0) continue;
        r.ppm_back =
            run_quillon(dir.path(), {"-w", copy, name, "-s", n + ".ppm", "-e", n + "_back.png"});
        r.png_back = run_quillon(dir.path(), {"-w", copy, name, "-s", n + ".png"});
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_TRUE(unchanged_since(c.path, before)) << c.path << " was written to";

  std::vector<Bytes> copies;
  for (std::size_t w = 0; w < worker_count; ++w) {
    copies.push_back(wadtools::ReadFileBytes(dir / ("copy" + std::to_string(w) + ".wad")));
  }
  for (std::size_t i = 0; i < pictures.size(); i += every) {
    const std::string& name = pictures[i].name;
    const runs& r = results[i];
    ASSERT_EQ(r.ppm_out.status, 0) << name << r.ppm_out.err;
    ASSERT_EQ(r.png_out.status, 0) << name << r.png_out.err;
    const Bytes old_lump = last_lump(reader, bytes, name);
    const Bytes& copy_bytes = copies[i / every % worker_count];
    const wadtools::WadReader copy(copy_bytes);
    const Bytes new_lump = last_lump(copy, copy_bytes, name);
    if (pictures[i].width > 320 || pictures[i].height > 200) {
      // PUNGB0 is 345 pixels wide: the store refuses it, and its lump stays.
      EXPECT_EQ(r.ppm_back.status, 6) << name;
      EXPECT_EQ(r.png_back.status, 6) << name;
      EXPECT_EQ(new_lump, old_lump) << name;
      continue;
    }
    ASSERT_EQ(r.ppm_back.status, 0) << name << r.ppm_back.err;
    ASSERT_EQ(r.png_back.status, 0) << name << r.png_back.err;
    // What the PPM store left, as the PNG extracted from it shows it.
    const png::rgba_image back =
        png::quillon_png_pixels(wadtools::ReadFileBytes(dir / (std::to_string(i) + "_back.png")));
    const png::rgba_image first =
        png::quillon_png_pixels(wadtools::ReadFileBytes(dir / (std::to_string(i) + ".png")));
    EXPECT_EQ(back.grab_left, le16(old_lump, 4)) << name;
    EXPECT_EQ(back.grab_top, le16(old_lump, 6)) << name;
    EXPECT_TRUE(back.pixels == first.pixels) << name << ": the PPM's store changed pixels";
    EXPECT_TRUE(same_picture(old_lump, new_lump, colors)) << name << ", stored from its PNG";
  }
}

INSTANTIATE_TEST_SUITE_P(wads, freedoom_as_installed,
                         testing::Values(installed_case{"freedoom1", freedoom1, 2253},
                                         installed_case{"freedoom2", freedoom2, 2783}),
                         [](const testing::TestParamInfo<installed_case>& info) {
                           return std::string(info.param.label);
                         });

// The IWAD's picture of `name` extracted to `file` with -w, read-only.
void extract_from_freedoom2(const scratch_dir& dir, const std::string& name,
                            const std::string& file) {
  const run_result out = run_quillon(dir.path(), {"-w", freedoom2.string(), name, "-e", file});
  ASSERT_EQ(out.status, 0) << name << out.err;
}

void store_into(const scratch_dir& dir, const std::string& wad, const std::string& name,
                const std::string& file) {
  const run_result in =
      run_quillon(dir.path(), {"-w", wad, "-p", freedoom2.string(), name, "-s", file});
  ASSERT_EQ(in.status, 0) << name << " from " << file << ": " << in.err;
}

const std::string convert = IMAGEMAGICK_CONVERT;

// A PWAD that QUILLON makes from nothing, with the title screen and the status bar edited by
// ImageMagick, which drops the grAb chunk: each keeps the IWAD's insertion point (0, 0), and
// chocolate-doom draws both, at start and through a demo, with -file. A sprite goes between
// markers: with -merge the engine takes it, with -file it stops, as vanilla engines do.
TEST(pwads, made_by_quillon_play_in_chocolate_doom) {
  REQUIRE_PEER(std::filesystem::exists(freedoom2), "Freedoom (package freedoom)");
  REQUIRE_PEER(std::filesystem::exists(chocolate_doom), "chocolate-doom");
  REQUIRE_PEER(!convert.empty(), "ImageMagick's convert (package imagemagick)");
  scratch_dir dir("pwad_engine", fast_temp());
  for (const char* name : {"TITLEPIC", "STBAR"}) {
    const std::string file = std::string(name) + ".png";
    extract_from_freedoom2(dir, name, file);
    ASSERT_EQ(shell(dir, "'" + convert + "' " + file + " -strip -negate edited_" + file), 0);
    store_into(dir, "mod.wad", name, "edited_" + file);
  }
  const run_result listing = run_quillon(dir.path(), {"-w", "mod.wad", "-l"});
  EXPECT_EQ(listing.out, "TITLEPIC\t320\t200\t0\t0\t66888\nSTBAR\t320\t32\t0\t0\t" +
                             std::to_string(8 + 4 * 320 + 320 * 37) + "\n");

  const engine_run level =
      run_engine(dir, freedoom2, {"-file", "mod.wad", "-timedemo", "demo1"}, false);
  EXPECT_NE(level.output.find("timed "), std::string::npos) << level.output;
  EXPECT_EQ(level.output.find("Bad V_DrawPatch"), std::string::npos) << level.output;
  const engine_run title = run_engine(dir, freedoom2, {"-file", "mod.wad"}, true);
  EXPECT_EQ(title.status, -1) << title.output;
  EXPECT_EQ(title.output.find("Bad V_DrawPatch"), std::string::npos) << title.output;

  // The zombieman's first frame mirrored, by a PPM without the insertion point's comment.
  extract_from_freedoom2(dir, "POSSA1", "possa1.ppm");
  ASSERT_EQ(shell(dir, "'" + convert + "' possa1.ppm -strip -flop edited_possa1.ppm"), 0);
  store_into(dir, "sprite.wad", "POSSA1", "edited_possa1.ppm");
  const Bytes sprite_wad = wadtools::ReadFileBytes(dir / "sprite.wad");
  std::vector<std::string> names;
  const wadtools::WadReader sprite_reader(sprite_wad);
  for (const auto& lump : sprite_reader.Lumps()) names.push_back(lump.name);
  EXPECT_EQ(names, (std::vector<std::string>{"S_START", "POSSA1", "S_END"}));
  const Bytes iwad_sprite = lump_named(wadtools::ReadFileBytes(freedoom2), "POSSA1");
  EXPECT_TRUE(std::equal(iwad_sprite.begin(), iwad_sprite.begin() + 8,
                         lump_named(sprite_wad, "POSSA1").begin()));
  const engine_run merged =
      run_engine(dir, freedoom2, {"-merge", "sprite.wad", "-timedemo", "demo1"}, false);
  EXPECT_NE(merged.output.find("timed "), std::string::npos) << merged.output;
  const engine_run added =
      run_engine(dir, freedoom2, {"-file", "sprite.wad", "-timedemo", "demo1"}, false);
  EXPECT_NE(added.output.find("R_InitSprites"), std::string::npos) << added.output;
}

// A PWAD built by DeuTex (its sprites between SS_START and S_END), then edited with QUILLON:
// TITLEPIC and POSSA1 stored into their lumps, STBAR added; DeuTex reads it back, and
// chocolate-doom plays it merged.
TEST(pwads, made_by_deutex_edited_with_quillon) {
  REQUIRE_PEER(std::filesystem::exists(freedoom2), "Freedoom (package freedoom)");
  REQUIRE_PEER(std::filesystem::exists(deutex), "DeuTex (package deutex)");
  REQUIRE_PEER(std::filesystem::exists(chocolate_doom), "chocolate-doom");
  REQUIRE_PEER(!convert.empty(), "ImageMagick's convert (package imagemagick)");
  scratch_dir dir("deutex_pwad", fast_temp());
  std::filesystem::create_directories(dir / "iwad");
  std::filesystem::create_symlink(freedoom2, dir / "iwad" / "doom2.wad");
  std::filesystem::create_directories(dir / "graphics");
  std::filesystem::create_directories(dir / "sprites");
  extract_from_freedoom2(dir, "TITLEPIC", "graphics/titlepic.png");
  extract_from_freedoom2(dir, "POSSA1", "sprites/possa1.png");
  std::ofstream(dir / "wadinfo.txt") << "[graphics]\nTITLEPIC 0 0\n[sprites]\nPOSSA1 17 54\n";
  ASSERT_EQ(shell(dir, "'" + deutex.string() +
                           "' -doom2 iwad -s_end -build wadinfo.txt dt.wad >deutex.txt"),
            0);
  const Bytes built = wadtools::ReadFileBytes(dir / "dt.wad");
  const run_result listing = run_quillon(dir.path(), {"-w", "dt.wad", "-l"});
  EXPECT_EQ(listing.out, "TITLEPIC\t320\t200\t0\t0\t" +
                             std::to_string(lump_named(built, "TITLEPIC").size()) +
                             "\nPOSSA1\t37\t56\t17\t54\t" +
                             std::to_string(lump_named(built, "POSSA1").size()) + "\n");

  const run_result title_out = run_quillon(
      dir.path(), {"-w", "dt.wad", "-p", freedoom2.string(), "titlepic", "-e", "t.ppm"});
  ASSERT_EQ(title_out.status, 0) << title_out.err;
  ASSERT_EQ(shell(dir, "'" + convert + "' t.ppm -strip -negate t_edited.ppm"), 0);
  store_into(dir, "dt.wad", "TITLEPIC", "t_edited.ppm");
  ASSERT_EQ(shell(dir, "'" + convert + "' sprites/possa1.png -strip -flop possa1_edited.png"), 0);
  store_into(dir, "dt.wad", "POSSA1", "possa1_edited.png");
  extract_from_freedoom2(dir, "STBAR", "stbar.png");
  store_into(dir, "dt.wad", "STBAR", "stbar.png");

  const Bytes edited = wadtools::ReadFileBytes(dir / "dt.wad");
  std::vector<std::string> names;
  const wadtools::WadReader edited_reader(edited);
  for (const auto& lump : edited_reader.Lumps()) names.push_back(lump.name);
  EXPECT_EQ(names, (std::vector<std::string>{"TITLEPIC", "SS_START", "POSSA1", "S_END", "STBAR"}));
  for (const auto& [name, left, top] :
       {std::tuple<const char*, int, int>{"TITLEPIC", 0, 0}, {"POSSA1", 17, 54}, {"STBAR", 0, 0}}) {
    const Bytes lump = lump_named(edited, name);
    EXPECT_EQ(le16(lump, 4), left) << name;
    EXPECT_EQ(le16(lump, 6), top) << name;
  }
  EXPECT_EQ(shell(dir, "'" + deutex.string() + "' -doom2 iwad -wadir dt.wad >wadir.txt"), 0);

  const engine_run level =
      run_engine(dir, freedoom2, {"-merge", "dt.wad", "-timedemo", "demo1"}, false);
  EXPECT_NE(level.output.find("timed "), std::string::npos) << level.output;
  EXPECT_EQ(level.output.find("Bad V_DrawPatch"), std::string::npos) << level.output;
  const engine_run title = run_engine(dir, freedoom2, {"-merge", "dt.wad"}, true);
  EXPECT_EQ(title.status, -1) << title.output;
  EXPECT_EQ(title.output.find("Bad V_DrawPatch"), std::string::npos) << title.output;
}

// Paint programs save a picture again without its insertion point (GIMP, ImageMagick's
// convert -strip, netpbm, PIL): stored back, each keeps the point of the lump it replaces (in a
// WAD of Freedoom 2's lumps), and in a new PWAD the point of the IWAD's lump, and every pixel.
TEST(paint_programs, pictures_they_saved_store_back_at_the_lumps_insertion_point) {
  REQUIRE_PEER(std::filesystem::exists(freedoom2), "Freedoom (package freedoom)");
  REQUIRE_PEER(std::filesystem::exists(gimp), "GIMP (package gimp)");
  REQUIRE_PEER(!convert.empty(), "ImageMagick's convert (package imagemagick)");
  REQUIRE_PEER(std::filesystem::exists("/usr/bin/pnmtopng"), "netpbm (package netpbm)");
  REQUIRE_PEER(std::filesystem::exists(system_python), "Python 3 with PIL (python3-pil)");
  scratch_dir dir("paint_any_wad", fast_temp());
  const Bytes iwad = wadtools::ReadFileBytes(freedoom2);
  const quillon::palette colors = working_palette_of(iwad);
  const std::vector<std::string> names{"TITLEPIC", "STBAR", "PISGA0"};
  std::string gimp_script;
  for (const std::string& name : names) {
    extract_from_freedoom2(dir, name, name + ".png");
    extract_from_freedoom2(dir, name, name + ".ppm");
    for (const char* kind : {"png", "ppm"}) {
      const std::string in = name + "." + kind, out = "gimp_" + name + "." + kind;
      const std::string save =
          std::string(kind) == "png"
              ? "(gimp-file-save RUN-NONINTERACTIVE image drawable \"" + out + "\" \"" + out + "\")"
              : "(file-pnm-save RUN-NONINTERACTIVE image drawable \"" + out + "\" \"" + out +
                    "\" 1)";
      gimp_script += " -b '(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"" + in +
                     "\" \"" + in + "\"))) (drawable (car (gimp-image-get-active-layer image)))) " +
                     save + " (gimp-image-delete image))'";
    }
    ASSERT_EQ(shell(dir, "'" + convert + "' " + name + ".png -strip im_" + name + ".png"), 0);
    ASSERT_EQ(shell(dir, "'" + convert + "' " + name + ".ppm -strip im_" + name + ".ppm"), 0);
    ASSERT_EQ(shell(dir, "pamtopnm " + name + ".ppm >netpbm_" + name + ".ppm"), 0);
    ASSERT_EQ(shell(dir, "pnmtopng " + name + ".ppm >netpbm_" + name + ".png"), 0);
    ASSERT_EQ(shell(dir, system_python.string() + " -c 'from PIL import Image; n=\"" + name +
                             "\"; Image.open(n+\".png\").save(\"pil_\"+n+\".png\"); "
                             "Image.open(n+\".ppm\").save(\"pil_\"+n+\".ppm\")'"),
              0);
  }
  // One GIMP for every file: its start takes seconds. Batch mode needs no display.
  ASSERT_EQ(shell(dir, "HOME=. '" + gimp.string() +
                           "' -i -n -d -f --batch-interpreter plug-in-script-fu-eval" +
                           gimp_script + " -b '(gimp-quit 0)' >gimp.txt"),
            0);

  // The lumps stored into, as Freedoom 2 holds them, in a WAD of their own.
  wadtools::WadBuilder small;
  for (const char* lump :
       {"PLAYPAL", "COLORMAP", "TITLEPIC", "STBAR", "S_START", "PISGA0", "S_END"}) {
    small.Add(lump, lump_named(iwad, lump));
  }
  wadtools::WriteFileBytes(dir / "copy.wad", small.Build());
  for (const std::string& name : names) {
    const Bytes original = lump_named(iwad, name);
    for (const char* tool : {"gimp", "im", "netpbm", "pil"}) {
      for (const char* kind : {"png", "ppm"}) {
        const std::string file = std::string(tool) + "_" + name + "." + kind;
        const Bytes saved = wadtools::ReadFileBytes(dir / file);
        // The file carries no insertion point any more: no comment of two numbers, no grAb.
        const std::string text(saved.begin(), saved.end());
        EXPECT_EQ(text.find("grAb"), std::string::npos) << file;
        EXPECT_EQ(text.find("# " + std::to_string(le16(original, 4)) + " " +
                            std::to_string(le16(original, 6)) + "\n"),
                  std::string::npos)
            << file;
        store_into(dir, "copy.wad", name, file);
        EXPECT_TRUE(same_picture(
            original, lump_named(wadtools::ReadFileBytes(dir / "copy.wad"), name), colors))
            << file << " stored into its lump";
        const std::string pwad = std::string(tool) + "_" + name + "_" + kind + ".wad";
        store_into(dir, pwad, name, file);
        EXPECT_TRUE(
            same_picture(original, lump_named(wadtools::ReadFileBytes(dir / pwad), name), colors))
            << file << " stored into a new PWAD";
      }
    }
  }
}

}  // namespace
}  // namespace qtest
