// SPDX-License-Identifier: GPL-2.0-or-later
// QUILLON's PNG files against real data and real peers: every picture of Freedoom 1 through PNG
// and through PPM, QUILLON's PNGs as Python's PIL reads them (pixels, and the grAb chunk read by
// PIL's own chunk reader) and the stored lumps as python3-omg reads them, and PNGs that
// ImageMagick and PIL save in several colour types, which drop the grAb chunk.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "fixtures.h"
#include "freedoom_wad.h"
#include "memory_source.h"
#include "peers.h"
#include "picture.h"
#include "png_files.h"
#include "wad_reader.h"

namespace qtest {
namespace {

const std::string peer_script = std::string(QUILLON_TEST_SOURCE) + "/png_peer.py";

std::int16_t le16_at(const Bytes& lump, std::size_t at) {
  return static_cast<std::int16_t>(wadtools::GetLe16(lump, at));
}

// The pixels of a lump as RGBA in raster order: palette colours with alpha 255, uncovered
// pixels 0, 255, 255 with alpha 0.
std::vector<std::array<std::uint8_t, 4>> lump_rgba(const Bytes& lump,
                                                   const quillon::palette& colors) {
  quillon::indexed_picture picture =
      quillon::make_indexed_picture(le16_at(lump, 0), le16_at(lump, 2));
  qtest::memory_source source(
      std::span<const std::uint8_t>(lump).subspan(8 + 4 * static_cast<std::size_t>(picture.width)));
  EXPECT_EQ(quillon::decode_indices(source, picture), quillon::decode_result::complete);
  std::vector<std::array<std::uint8_t, 4>> pixels;
  for (int r = 0; r < picture.height; ++r) {
    for (int c = 0; c < picture.width; ++c) {
      const std::size_t n = static_cast<std::size_t>(r * picture.width + c);
      const quillon::rgb color =
          picture.covered[n] != 0 ? colors[picture.indices[n]] : quillon::transparent_color;
      pixels.push_back({color.red, color.green, color.blue,
                        static_cast<std::uint8_t>(picture.covered[n] != 0 ? 255 : 0)});
    }
  }
  return pixels;
}

// Whether two PNGs show the same pixels: the same transparency, and the same colour where opaque.
bool same_pixels(const png::rgba_image& a, const png::rgba_image& b) {
  if (a.pixels.size() != b.pixels.size()) return false;
  for (std::size_t n = 0; n < a.pixels.size(); ++n) {
    const auto& p = a.pixels[n];
    const auto& q = b.pixels[n];
    if ((p[3] == 0) != (q[3] == 0)) return false;
    if (p[3] != 0 && (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])) return false;
  }
  return true;
}

// A PNG's pixels match a PPM's: the same colours, alpha 0 exactly where the PPM has the
// transparent colour.
::testing::AssertionResult shows_the_ppm_pixels(const png::rgba_image& png, const Bytes& ppm,
                                                const std::string& header) {
  if (ppm.size() != header.size() + 3 * png.pixels.size() ||
      !std::equal(header.begin(), header.end(), ppm.begin())) {
    return ::testing::AssertionFailure() << "PPM header or size differs";
  }
  for (std::size_t n = 0; n < png.pixels.size(); ++n) {
    const std::uint8_t* rgb = ppm.data() + header.size() + 3 * n;
    const auto& pixel = png.pixels[n];
    const bool uncovered = rgb[0] == 0 && rgb[1] == 255 && rgb[2] == 255;
    if (pixel[0] != rgb[0] || pixel[1] != rgb[1] || pixel[2] != rgb[2] ||
        pixel[3] != (uncovered ? 0 : 255)) {
      return ::testing::AssertionFailure() << "pixel " << n << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

// Every picture is extracted to PNG, stored back from it and extracted to PNG again in the same
// run: the lump keeps its size, its insertion point and every pixel's colour. Every
// third picture goes the same way through PPM in a second copy of the WAD: its PNG and its PPM
// show the same pixels and insertion point, PNG -> WAD and PPM -> WAD give the same lump, and
// the PNGs extracted afterwards are the same file.
TEST(freedoom_png, every_picture_through_png_and_every_third_through_ppm) {
  REQUIRE_PEER(std::filesystem::exists(freedoom1), "Freedoom (package freedoom)");
  const game_wad_data game = freedoom_game_wad();
  ASSERT_EQ(game.pictures.size(), 2253u);
  scratch_dir png_way("png_way", fast_temp()), ppm_way("ppm_way", fast_temp());
  wadtools::WriteFileBytes(png_way / "doom.wad", game.bytes);
  wadtools::WriteFileBytes(ppm_way / "doom.wad", game.bytes);
  const auto through_ppm = [](std::size_t i) { return i % 3 == 0; };

  struct runs {
    run_result png_out, ppm_out, png_back, ppm_back;
  };
  std::vector<runs> results(game.pictures.size());
  std::vector<std::thread> workers;
  constexpr std::size_t worker_count = 4;
  for (std::size_t w = 0; w < worker_count; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t i = w; i < game.pictures.size(); i += worker_count) {
        const std::string& name = game.pictures[i];
        const std::string n = std::to_string(i);
        runs& r = results[i];
        r.png_out = run_quillon(png_way.path(), {name, "-e", n + ".png"});
        if (r.png_out.status == 0) {
          r.png_back = run_quillon(png_way.path(), {name, "-s", n + ".png", "-e", n + "_back.png"});
        }
        if (!through_ppm(i)) continue;
        r.ppm_out = run_quillon(ppm_way.path(), {name, "-e", n + ".ppm"});
        if (r.ppm_out.status == 0) {
          r.ppm_back = run_quillon(ppm_way.path(), {name, "-s", n + ".ppm", "-e", n + "_back.png"});
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  const Bytes png_wad = wadtools::ReadFileBytes(png_way / "doom.wad");
  const Bytes ppm_wad = wadtools::ReadFileBytes(ppm_way / "doom.wad");
  int indexed = 0;
  for (std::size_t i = 0; i < game.pictures.size(); ++i) {
    const std::string& name = game.pictures[i];
    const std::string n = std::to_string(i);
    const runs& r = results[i];
    const bool with_ppm = through_ppm(i);
    ASSERT_EQ(r.png_out.status, 0) << name << r.png_out.err;
    const Bytes old_lump = lump_named(game.bytes, name);
    const int width = le16_at(old_lump, 0), height = le16_at(old_lump, 2);
    const png::rgba_image png =
        png::quillon_png_pixels(wadtools::ReadFileBytes(png_way / (n + ".png")));
    indexed += png.color_type == 3;
    ASSERT_TRUE(png.has_grab && png.grab_before_idat) << name;
    ASSERT_EQ(png.grab_left, le16_at(old_lump, 4)) << name;
    ASSERT_EQ(png.grab_top, le16_at(old_lump, 6)) << name;
    if (with_ppm) {
      ASSERT_EQ(r.ppm_out.status, 0) << name << r.ppm_out.err;
      const std::string header = "P6\n# " + std::to_string(png.grab_left) + " " +
                                 std::to_string(png.grab_top) + "\n" + std::to_string(width) + " " +
                                 std::to_string(height) + " 255\n";
      ASSERT_TRUE(
          shows_the_ppm_pixels(png, wadtools::ReadFileBytes(ppm_way / (n + ".ppm")), header))
          << name;
    }

    if (width > 320 || height > 200) {
      // PUNGB0 is 345 pixels wide: the store refuses it, and its lump stays.
      EXPECT_EQ(r.png_back.status, 6) << name;
      EXPECT_EQ(r.png_back.err, "PNG image must be at most 320x200; this one is " +
                                    std::to_string(width) + "x" + std::to_string(height) + "\n");
      EXPECT_EQ(lump_named(png_wad, name), old_lump) << name;
      continue;
    }
    ASSERT_EQ(r.png_back.status, 0) << name << r.png_back.err;
    const Bytes new_lump = lump_named(png_wad, name);
    EXPECT_TRUE(std::equal(old_lump.begin(), old_lump.begin() + 8, new_lump.begin()))
        << name << ": size or insertion point changed";
    const Bytes back = wadtools::ReadFileBytes(png_way / (n + "_back.png"));
    const png::rgba_image back_png = png::quillon_png_pixels(back);
    EXPECT_EQ(back_png.grab_left, png.grab_left) << name;
    EXPECT_EQ(back_png.grab_top, png.grab_top) << name;
    EXPECT_TRUE(same_pixels(png, back_png)) << name;
    if (with_ppm) {
      ASSERT_EQ(r.ppm_back.status, 0) << name << r.ppm_back.err;
      EXPECT_EQ(new_lump, lump_named(ppm_wad, name)) << name << ": PNG and PPM stored differently";
      EXPECT_EQ(back, wadtools::ReadFileBytes(ppm_way / (n + "_back.png"))) << name;
    }
  }
  // No picture of the game uses all 256 colours and transparency at once.
  EXPECT_EQ(indexed, 2253);
}

bool python_has(const char* module) {
  if (!std::filesystem::exists(system_python)) return false;
  scratch_dir dir("python");
  return run_program(dir.path(), {system_python.string(), "-c", std::string("import ") + module})
             .status == 0;
}

// A small WAD of Freedoom's palette and a few of its pictures: PLAYA1 (22, 52), PISGA0
// (-138, -104), M_DOOM (13, -16), STBAR and TITLEPIC (0, 0).
const std::vector<std::string> chosen{"PLAYA1", "PISGA0", "M_DOOM", "STBAR", "TITLEPIC"};

Bytes small_freedoom_wad() {
  const auto freedoom = wadtools::WadReader::FromFile(freedoom1);
  wadtools::WadBuilder wad;
  for (const std::string name : {"PLAYPAL", "COLORMAP", "HELP1"})
    wad.Add(name, *freedoom.Find(name));
  for (const std::string& name : chosen) wad.Add(name, *freedoom.Find(name));
  wad.Add("F_END", {});
  return wad.Build();
}

run_result peer(const scratch_dir& dir, std::vector<std::string> words) {
  words.insert(words.begin(), {system_python.string(), peer_script});
  return run_program(dir.path(), words);
}

// QUILLON's PNG as PIL reads it: a palette image of the lump's size and pixels, whose grAb
// chunk (found by PIL's own chunk reader, every CRC checked) stands before the image data with
// the lump's insertion point. Stored back, python3-omg reads that insertion point from the
// lump; a PNG that PIL writes with a grAb chunk of its own stores with that one.
TEST(png_peers, pil_reads_quillons_png_and_omg_the_stored_offsets) {
  REQUIRE_PEER(std::filesystem::exists(freedoom1), "Freedoom (package freedoom)");
  REQUIRE_PEER(python_has("PIL"), "Python's PIL (package python3-pil)");
  REQUIRE_PEER(python_has("omg"), "python3-omg");
  const Bytes wad = small_freedoom_wad();
  const quillon::palette colors = working_palette_of(wad);
  for (const std::string& name : chosen) {
    scratch_dir dir("pil_reads", fast_temp());
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    const Bytes lump = lump_named(wad, name);
    const std::string size =
        std::to_string(le16_at(lump, 0)) + " " + std::to_string(le16_at(lump, 2));
    const std::string point =
        std::to_string(le16_at(lump, 4)) + " " + std::to_string(le16_at(lump, 6));
    ASSERT_EQ(run_quillon(dir.path(), {name, "-e", "p.png"}).status, 0) << name;

    const run_result read = peer(dir, {"read", "p.png", "p.rgba"});
    ASSERT_EQ(read.status, 0) << name << read.err;
    EXPECT_EQ(read.out, size + " P\ngrab " + point + " before\n") << name;
    const Bytes rgba = wadtools::ReadFileBytes(dir / "p.rgba");
    const auto expected = lump_rgba(lump, colors);
    ASSERT_EQ(rgba.size(), 4 * expected.size()) << name;
    for (std::size_t n = 0; n < expected.size(); ++n) {
      ASSERT_TRUE(std::equal(expected[n].begin(), expected[n].end(), rgba.begin() + 4 * n))
          << name << ", pixel " << n;
    }

    ASSERT_EQ(run_quillon(dir.path(), {name, "-s", "p.png"}).status, 0) << name;
    EXPECT_EQ(peer(dir, {"lump", "doom.wad", name}).out, size + " " + point + "\n") << name;

    for (const auto& [left, top] : {std::pair{-5, 7}, std::pair{0, 0}}) {
      const std::string grabbed = "g" + std::to_string(left) + ".png";
      ASSERT_EQ(
          peer(dir, {"grab", "p.png", std::to_string(left), std::to_string(top), grabbed}).status,
          0);
      const run_result stored = run_quillon(dir.path(), {name, "-s", grabbed});
      ASSERT_EQ(stored.status, 0) << name << stored.err;
      EXPECT_EQ(peer(dir, {"lump", "doom.wad", name}).out,
                size + " " + std::to_string(left) + " " + std::to_string(top) + "\n")
          << name;
    }
  }
}

// The -i argument for an insertion point; 320 and 200 stand for 0 there.
std::string point_argument(std::int16_t left, std::int16_t top) {
  return std::to_string(left == 0 ? 320 : left) + "," + std::to_string(top == 0 ? 200 : top);
}

// QUILLON's PNG saved again by ImageMagick and by PIL in several colour types and depths,
// interlaced too: neither keeps the grAb chunk, so each is stored with -i. Each stores as the
// PPM of the pixels PIL reads from it does; those that keep the pixels (all but grey) store as
// QUILLON's own PNG does.
TEST(png_peers, pngs_of_imagemagick_and_pil_store_as_their_pixels) {
  const std::string convert = IMAGEMAGICK_CONVERT;
  REQUIRE_PEER(std::filesystem::exists(freedoom1), "Freedoom (package freedoom)");
  REQUIRE_PEER(!convert.empty(), "ImageMagick's convert (package imagemagick)");
  REQUIRE_PEER(python_has("PIL"), "Python's PIL (package python3-pil)");
  const Bytes wad = small_freedoom_wad();
  struct conversion {
    const char* name;
    std::vector<std::string> imagemagick;  // convert's words between input and output
    const char* pil_kind;                  // or PIL's kind
    const char* prefix;                    // convert's output format
    bool keeps_pixels;
  };
  const conversion conversions[] = {
      {"ImageMagick RGBA", {}, nullptr, "PNG32:", true},
      {"ImageMagick RGB", {}, nullptr, "PNG24:", true},
      {"ImageMagick palette", {}, nullptr, "PNG8:", true},
      {"ImageMagick RGB 16", {}, nullptr, "PNG48:", true},
      {"ImageMagick RGBA 16", {}, nullptr, "PNG64:", true},
      {"ImageMagick RGBA interlaced", {"-interlace", "PNG"}, nullptr, "PNG32:", true},
      {"ImageMagick grey", {"-colorspace", "Gray"}, nullptr, "PNG:", false},
      {"PIL RGBA", {}, "RGBA", "", true},
      {"PIL RGB", {}, "RGB", "", true},
      {"PIL palette", {}, "P", "", true},
      {"PIL grey and alpha", {}, "LA", "", false},
      {"PIL grey", {}, "L", "", false},
      {"PIL grey 16", {}, "I16", "", false},
  };
  for (const std::string name : {"PLAYA1", "PISGA0", "STBAR"}) {
    const Bytes lump = lump_named(wad, name);
    const std::string offsets = point_argument(le16_at(lump, 4), le16_at(lump, 6));
    scratch_dir dir("paint_png", fast_temp());
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    ASSERT_EQ(run_quillon(dir.path(), {name, "-e", "own.png"}).status, 0) << name;
    ASSERT_EQ(run_quillon(dir.path(), {name, "-s", "own.png"}).status, 0) << name;
    const Bytes own_store = wadtools::ReadFileBytes(dir / "doom.wad");

    for (const conversion& c : conversions) {
      const std::string label = name + ", " + c.name;
      run_result saved;
      if (c.pil_kind != nullptr) {
        saved = peer(dir, {"save", "own.png", c.pil_kind, "saved.png"});
      } else {
        std::vector<std::string> words{convert, "own.png"};
        words.insert(words.end(), c.imagemagick.begin(), c.imagemagick.end());
        words.push_back(std::string(c.prefix) + "saved.png");
        saved = run_program(dir.path(), words);
      }
      ASSERT_EQ(saved.status, 0) << label << saved.err;
      const Bytes file = wadtools::ReadFileBytes(dir / "saved.png");
      for (const png::chunk_record& chunk : png::chunks(file)) {
        EXPECT_NE(chunk.type, "grAb") << label << ": the tool kept grAb";
      }
      ASSERT_EQ(peer(dir, {"ppm", "saved.png", "saved.ppm"}).status, 0) << label;

      Bytes stored[2];
      for (int i = 0; i < 2; ++i) {
        wadtools::WriteFileBytes(dir / "doom.wad", wad);
        const run_result result = run_quillon(
            dir.path(), {name, "-s", i == 0 ? "saved.png" : "saved.ppm", "-i", offsets});
        ASSERT_EQ(result.status, 0) << label << result.err;
        stored[i] = wadtools::ReadFileBytes(dir / "doom.wad");
      }
      EXPECT_EQ(stored[0], stored[1]) << label << ": the PNG stored unlike its pixels";
      if (c.keeps_pixels) {
        EXPECT_EQ(stored[0], own_store) << label;
      }
    }
  }
}

}  // namespace
}  // namespace qtest
