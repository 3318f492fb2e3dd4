// SPDX-License-Identifier: GPL-2.0-or-later
// PNG files through the real binary: the format chosen by the -e name and the -s file's
// signature, damaged PNGs refused with the WAD byte-identical, extractions that show the PPM's
// pixels and store back to the same bytes, the insertion point from grAb, -i or the defaults,
// and PNGs of every colour type stored as the PPM of the same pixels is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "fixtures.h"
#include "png_files.h"
#include "wad_edit.h"

namespace qtest {
namespace {

bool starts_with(const Bytes& file, const Bytes& prefix) {
  return file.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), file.begin());
}

const Bytes ppm_magic{'P', '6', '\n'};

// Every index and transparent pixels: no index is free, so the PNG is RGBA.
rows_t sprite_of_every_index() {
  rows_t rows(70, std::vector<int>(64, -1));
  for (int r = 0; r < 70; ++r) {
    for (int c = 4; c < 60; ++c) {
      if (!(r > 30 && r < 40 && c > 20 && c < 40)) rows[r][c] = (r * 56 + c) % 256;
    }
  }
  return rows;
}

// Fewer than 256 indices and transparent pixels: indexed with tRNS.
rows_t sprite_of_some_indices() {
  rows_t rows(50, std::vector<int>(30, -1));
  for (int r = 0; r < 50; ++r) {
    for (int c = 0; c < 30; ++c) {
      if ((r + c) % 5 != 0) rows[r][c] = 40 + (r * 3 + c) % 100;
    }
  }
  return rows;
}

TEST(png_cli, damaged_files_are_refused_and_the_wad_is_unchanged) {
  for (const png::damaged_case& c : png::damaged_cases()) {
    scratch_dir dir("damaged_png");
    const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    wadtools::WriteFileBytes(dir / "x.png", c.file);
    const run_result result = run_quillon(dir.path(), {"pic", "-s", "x.png", "-e", "out.png"});
    EXPECT_EQ(result.status, 6) << c.name;
    EXPECT_EQ(result.err, c.message) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << c.name;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doom.wad", "x.png"})) << c.name;
  }
}

// The largest resident size of a quillon run in `dir`, in KiB; its streams go to /dev/null.
long peak_resident_kib(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  const std::string program = quillon_path();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  rusage usage{};
  if (::wait4(child, &wait_status, 0, &usage) != child) throw std::runtime_error("wait4");
  return usage.ru_maxrss;
}

// Files that claim gigabytes, or hold megabytes no picture needs, are read or refused within a
// few megabytes more than the store of a small plain file takes (libpng alone would take 2 GB
// for the claim and 1 GB for the texts); a refused one leaves the WAD byte-identical.
TEST(png_cli, hostile_files_are_read_or_refused_within_a_bounded_memory) {
  const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  const auto peak_of = [&](const Bytes& file) {
    scratch_dir dir("hostile_png_memory");
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    wadtools::WriteFileBytes(dir / "x.png", file);
    return peak_resident_kib(dir.path(), {"pic", "-s", "x.png"});
  };
  // The size of a run that reads a small plain file: the program's own, its sanitizers' shadow
  // memory, and the test's own memory, which a child counts up to its exec. The files are built
  // first, so that each measure counts them alike.
  const std::vector<png::damaged_case>& cases = png::hostile_cases();
  const long plain_kib = peak_of(png::file({4, 3, 3, 8, {std::vector<std::uint16_t>(12, 1),
                                                        std::vector<std::uint16_t>(12, 2),
                                                        std::vector<std::uint16_t>(12, 3)}},
                                           2, false));
  for (const png::damaged_case& c : cases) {
    {
      scratch_dir dir("hostile_png");
      wadtools::WriteFileBytes(dir / "doom.wad", wad);
      wadtools::WriteFileBytes(dir / "x.png", c.file);
      const run_result result = run_quillon(dir.path(), {"pic", "-s", "x.png"});
      EXPECT_EQ(result.status, c.message.empty() ? 0 : 6) << c.name;
      EXPECT_EQ(result.err, c.message) << c.name;
      if (c.message.empty()) {
        // Stored as the same file without its ancillary chunks is.
        Bytes plain = png::signature();
        for (const png::chunk_record& part : png::chunks(c.file)) {
          if (part.type != "IHDR" && part.type != "IDAT" && part.type != "IEND") continue;
          const Bytes framed = png::chunk(part.type, part.data);
          plain.insert(plain.end(), framed.begin(), framed.end());
        }
        scratch_dir plain_dir("plain_png");
        wadtools::WriteFileBytes(plain_dir / "doom.wad", wad);
        wadtools::WriteFileBytes(plain_dir / "x.png", plain);
        ASSERT_EQ(run_quillon(plain_dir.path(), {"pic", "-s", "x.png"}).status, 0);
        EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"),
                  wadtools::ReadFileBytes(plain_dir / "doom.wad"))
            << c.name;
        EXPECT_NE(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << c.name;
      } else {
        EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << c.name;
      }
    }
    EXPECT_LT(peak_of(c.file), plain_kib + (16 << 10)) << c.name;
  }
}

// The 44-byte file whose text chunk claims 2^31 - 1 bytes, run from a shell under an address
// space of 100 MB: refused with its message, the WAD unchanged. (The address sanitizer's shadow
// memory needs more; under it the run has no limit.)
TEST(png_cli, a_claim_of_2_gib_is_refused_under_a_100_mb_address_space) {
  const png::damaged_case& c = png::hostile_cases().front();
  ASSERT_EQ(c.file.size(), 44u);
#ifdef __SANITIZE_ADDRESS__
  const std::string limit = "unlimited";
#else
  const std::string limit = "102400";
#endif
  scratch_dir dir("claim_under_ulimit");
  const Bytes wad = game_wad({{"PIC", two_by_three_lump()}}).Build();
  wadtools::WriteFileBytes(dir / "doom.wad", wad);
  wadtools::WriteFileBytes(dir / "x.png", c.file);
  const run_result result =
      run_program(dir.path(), {"/bin/sh", "-c", "ulimit -v " + limit + " && exec \"$0\" \"$@\"",
                               quillon_path(), "pic", "-s", "x.png"});
  EXPECT_EQ(result.status, 6);
  EXPECT_EQ(result.err, "PNG file is damaged: the file ends early\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad);
}

TEST(png_cli, the_format_follows_the_extraction_name_and_the_stored_file_signature) {
  scratch_dir dir("formats");
  const Bytes wad = game_wad().Build();
  wadtools::WriteFileBytes(dir / "doom.wad", wad);
  for (const char* name : {"a.png", "b.PNG", "c.pNg"}) {
    ASSERT_EQ(run_quillon(dir.path(), {"help1", "-e", name}).status, 0) << name;
    EXPECT_TRUE(starts_with(wadtools::ReadFileBytes(dir / name), png::signature())) << name;
  }
  for (const char* name : {"d.ppm", "e.png.ppm", "fpng", "g.png.", "h.pn"}) {
    ASSERT_EQ(run_quillon(dir.path(), {"help1", "-e", name}).status, 0) << name;
    EXPECT_TRUE(starts_with(wadtools::ReadFileBytes(dir / name), ppm_magic)) << name;
  }
  // Stored by what the file holds, whatever its name says.
  std::filesystem::rename(dir / "a.png", dir / "png_named.ppm");
  std::filesystem::rename(dir / "d.ppm", dir / "ppm_named.png");
  for (const char* name : {"png_named.ppm", "ppm_named.png"}) {
    const run_result result = run_quillon(dir.path(), {"help1", "-s", name});
    EXPECT_EQ(result.status, 0) << name << result.err;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << name;
  }
}

// Each picture extracted to PNG shows exactly the pixels of its PPM extraction (uncovered ones
// 0, 255, 255 with alpha 0), carries the insertion point in grAb before IDAT, and stores back to
// the same WAD; storing and extracting it again in one run gives the same file.
TEST(png_cli, extracted_pngs_show_the_ppm_pixels_and_store_back_to_the_same_bytes) {
  const struct {
    const char* name;
    Bytes lump;
    int color_type;
  } pictures[] = {
      {"full_screen", picture_lump(full_screen(), 0, 0), 3},
      {"every_index", picture_lump(sprite_of_every_index(), -12, 190), 6},
      {"some_indices", picture_lump(sprite_of_some_indices(), 15, 50), 3},
      {"empty", picture_lump(rows_t(9, std::vector<int>(17, -1)), 8, 9), 3},
      {"two_by_three", two_by_three_lump(), 3},
  };
  for (const auto& p : pictures) {
    scratch_dir dir(p.name);
    const Bytes wad = game_wad({{"PIC", p.lump}}).Build();
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    ASSERT_EQ(run_quillon(dir.path(), {"pic", "-e", "p.png"}).status, 0) << p.name;
    ASSERT_EQ(run_quillon(dir.path(), {"pic", "-e", "p.ppm"}).status, 0) << p.name;

    const Bytes png_file = wadtools::ReadFileBytes(dir / "p.png");
    const png::rgba_image image = png::quillon_png_pixels(png_file);
    EXPECT_EQ(image.color_type, p.color_type) << p.name;
    const Bytes ppm = wadtools::ReadFileBytes(dir / "p.ppm");
    const std::string left =
        std::to_string(static_cast<std::int16_t>(wadtools::GetLe16(p.lump, 4)));
    const std::string top = std::to_string(static_cast<std::int16_t>(wadtools::GetLe16(p.lump, 6)));
    const std::string header = "P6\n# " + left + " " + top + "\n" + std::to_string(image.width) +
                               " " + std::to_string(image.height) + " 255\n";
    ASSERT_TRUE(starts_with(ppm, Bytes(header.begin(), header.end()))) << p.name;
    EXPECT_TRUE(image.has_grab && image.grab_before_idat) << p.name;
    EXPECT_EQ(std::to_string(image.grab_left) + " " + std::to_string(image.grab_top),
              left + " " + top)
        << p.name;
    ASSERT_EQ(ppm.size(), header.size() + 3 * image.pixels.size()) << p.name;
    for (std::size_t n = 0; n < image.pixels.size(); ++n) {
      const std::uint8_t* rgb = ppm.data() + header.size() + 3 * n;
      const auto& pixel = image.pixels[n];
      const bool uncovered = rgb[0] == 0 && rgb[1] == 255 && rgb[2] == 255;
      ASSERT_TRUE(pixel[0] == rgb[0] && pixel[1] == rgb[1] && pixel[2] == rgb[2] &&
                  pixel[3] == (uncovered ? 0 : 255))
          << p.name << ", pixel " << n;
    }

    const run_result back = run_quillon(dir.path(), {"pic", "-s", "p.png", "-e", "again.png"});
    EXPECT_EQ(back.status, 0) << p.name << back.err;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), wad) << p.name;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "again.png"), png_file) << p.name;
  }
}

// The 5 x 4 picture of colour 3 as an RGB PNG, with the given chunks before and behind its image.
Bytes png_of_colour_3(const Bytes& before_idat, const Bytes& after_idat) {
  const quillon::rgb c = working_color(3);
  png::samples image{5, 4, 3, 8, {}};
  for (int r = 0; r < 4; ++r) {
    std::vector<std::uint16_t> row;
    for (int x = 0; x < 5; ++x) row.insert(row.end(), {c.red, c.green, c.blue});
    image.rows.push_back(row);
  }
  return png::file(image, 2, false, before_idat, after_idat);
}

TEST(png_cli, insertion_point_comes_from_the_option_the_grab_chunk_or_the_default) {
  struct point_case {
    const char* name;
    Bytes before_idat;
    Bytes after_idat;
    std::vector<std::string> args;
    std::int16_t left, top;
  };
  const auto grab = [](std::int32_t left, std::int32_t top) {
    return png::chunk("grAb", png::grab(left, top));
  };
  const point_case cases[] = {
      {"no grAb", {}, {}, {}, 2, 4},
      // Values from grAb are taken as they stand: 0, 320 and 200 included.
      {"grAb 0,0", grab(0, 0), {}, {}, 0, 0},
      {"grAb 0,-1", grab(0, -1), {}, {}, 0, -1},
      {"grAb 320,200", grab(320, 200), {}, {}, 320, 200},
      {"grAb -32768,32767", grab(-32768, 32767), {}, {}, -32768, 32767},
      {"grAb behind the image", {}, grab(7, -2), {}, 7, -2},
      {"-i over grAb", grab(7, -2), {}, {"-i", "5,7"}, 5, 7},
      {"-i 320,200 over grAb", grab(7, -2), {}, {"-i", "320,200"}, 0, 0},
      {"-i 3,200 over grAb", grab(7, -2), {}, {"-i", "3,200"}, 3, 0},
      {"-i without grAb", {}, {}, {"-i", "-5,10"}, -5, 10},
  };
  for (const point_case& c : cases) {
    scratch_dir dir("grab");
    wadtools::WriteFileBytes(dir / "doom.wad", game_wad({{"PIC", two_by_three_lump()}}).Build());
    const Bytes file = png_of_colour_3(c.before_idat, c.after_idat);
    wadtools::WriteFileBytes(dir / "in.png", file);
    std::vector<std::string> args{"pic", "-s", "in.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result result = run_quillon(dir.path(), args);
    ASSERT_EQ(result.status, 0) << c.name << result.err;
    const Bytes lump = lump_of(wadtools::ReadFileBytes(dir / "doom.wad"), "PIC");
    EXPECT_EQ(static_cast<std::int16_t>(wadtools::GetLe16(lump, 4)), c.left) << c.name;
    EXPECT_EQ(static_cast<std::int16_t>(wadtools::GetLe16(lump, 6)), c.top) << c.name;
  }
}

// A picture given as samples of `largest` + 1 levels, some pixels transparent.
struct sample_picture {
  int width = 0;
  int height = 0;
  int largest = 255;
  std::vector<std::array<std::uint16_t, 3>> colors;  // raster order
  std::vector<bool> transparent;
};

// The PPM that stores as the picture: transparent pixels in the transparent colour.
Bytes ppm_for(const sample_picture& p) {
  Bytes raster;
  for (std::size_t n = 0; n < p.colors.size(); ++n) {
    const auto largest = static_cast<std::uint16_t>(p.largest);
    const std::array<std::uint16_t, 3> c =
        p.transparent[n] ? std::array<std::uint16_t, 3>{0, largest, largest} : p.colors[n];
    for (const std::uint16_t v : c) {
      if (p.largest > 255) raster.push_back(static_cast<std::uint8_t>(v >> 8));
      raster.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return ppm_file("P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + " " +
                      std::to_string(p.largest) + "\n",
                  raster);
}

// Working palette colours 20 to 31, every fourth pixel transparent.
sample_picture colour_picture() {
  sample_picture p{7, 5, 255, {}, {}};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 7; ++c) {
      const quillon::rgb color = working_color(20 + (r * 7 + c) % 12);
      p.colors.push_back({color.red, color.green, color.blue});
      p.transparent.push_back((r + c) % 4 == 0);
    }
  }
  return p;
}

// Grey levels 0 to `largest`, every fourth pixel transparent when asked.
sample_picture grey_picture(int largest, bool with_transparency) {
  sample_picture p{6, 4, largest, {}, {}};
  for (int n = 0; n < 24; ++n) {
    const auto v = static_cast<std::uint16_t>(n * 7919 % (largest + 1));
    p.colors.push_back({v, v, v});
    p.transparent.push_back(with_transparency && n % 4 == 1);
  }
  return p;
}

enum class png_kind { rgb, rgb_trns, rgba, palette, grey, grey_trns, grey_alpha };

// The picture as a PNG of the given kind and bit depth (samples scaled from `largest` to it
// exactly: the depth's largest value is a multiple of `largest` or equal to it). Transparency
// goes into the alpha channel (alpha below 128, and at or above it for the opaque pixels, in
// turns), a tRNS chunk, or, for rgb, the transparent colour.
Bytes png_for(const sample_picture& p, png_kind kind, int depth, bool interlaced = false) {
  const int largest = (1 << depth) - 1;
  const auto scale = [&](std::uint16_t v) {
    return static_cast<std::uint16_t>(v * (largest / p.largest));
  };
  const bool alpha = kind == png_kind::rgba || kind == png_kind::grey_alpha;
  const bool grey =
      kind == png_kind::grey || kind == png_kind::grey_trns || kind == png_kind::grey_alpha;
  const int channels = kind == png_kind::palette ? 1 : (grey ? 1 : 3) + (alpha ? 1 : 0);
  const int color_type = kind == png_kind::palette ? 3 : grey ? (alpha ? 4 : 0) : (alpha ? 6 : 2);
  // tRNS keys that no opaque pixel has.
  std::uint16_t grey_key = 0;
  while (std::any_of(p.colors.begin(), p.colors.end(),
                     [&](const auto& color) { return scale(color[0]) == grey_key; })) {
    ++grey_key;
  }
  const std::array<std::uint16_t, 3> rgb_key{static_cast<std::uint16_t>(largest), 0,
                                             static_cast<std::uint16_t>(largest)};
  for (const auto& color : p.colors) {
    if (std::array<std::uint16_t, 3>{scale(color[0]), scale(color[1]), scale(color[2])} ==
        rgb_key) {
      ADD_FAILURE() << "the tRNS colour is one of the picture's";
    }
  }
  std::vector<std::array<std::uint16_t, 3>> palette;
  png::samples image{p.width, p.height, channels, depth, {}};
  for (int r = 0; r < p.height; ++r) {
    std::vector<std::uint16_t> row;
    for (int c = 0; c < p.width; ++c) {
      const std::size_t n = static_cast<std::size_t>(r * p.width + c);
      const bool clear = p.transparent[n];
      const auto& color = p.colors[n];
      if (kind == png_kind::palette) {
        const std::array<std::uint16_t, 3> entry =
            clear ? std::array<std::uint16_t, 3>{1, 2, 3} : color;
        auto at = std::find(palette.begin(), palette.end(), entry);
        if (at == palette.end()) at = palette.insert(palette.end(), entry);
        row.push_back(static_cast<std::uint16_t>(at - palette.begin()));
        continue;
      }
      if (grey) {
        row.push_back(clear && kind == png_kind::grey_trns ? grey_key : scale(color[0]));
      } else if (clear && kind == png_kind::rgb_trns) {
        row.insert(row.end(), rgb_key.begin(), rgb_key.end());
      } else if (clear && kind == png_kind::rgb) {
        row.insert(row.end(),
                   {0, static_cast<std::uint16_t>(largest), static_cast<std::uint16_t>(largest)});
      } else {
        row.insert(row.end(), {scale(color[0]), scale(color[1]), scale(color[2])});
      }
      if (alpha) {
        const int below_half = depth == 16 ? 32767 : 127;
        row.push_back(static_cast<std::uint16_t>(clear ? (n % 2 != 0 ? 0 : below_half)
                                                       : (n % 2 != 0 ? largest : below_half + 1)));
      }
    }
    image.rows.push_back(row);
  }
  Bytes chunks;
  const auto add = [&](const std::string& type, const Bytes& data) {
    const Bytes chunk = png::chunk(type, data);
    chunks.insert(chunks.end(), chunk.begin(), chunk.end());
  };
  const auto be16 = [](std::uint16_t v) {
    return Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  };
  if (kind == png_kind::palette) {
    Bytes plte, trns;
    for (const auto& entry : palette) {
      plte.insert(plte.end(),
                  {static_cast<std::uint8_t>(entry[0]), static_cast<std::uint8_t>(entry[1]),
                   static_cast<std::uint8_t>(entry[2])});
      trns.push_back(entry == std::array<std::uint16_t, 3>{1, 2, 3} ? 0 : 255);
    }
    add("PLTE", plte);
    add("tRNS", trns);
  } else if (kind == png_kind::grey_trns) {
    add("tRNS", be16(grey_key));
  } else if (kind == png_kind::rgb_trns) {
    Bytes key;
    for (const std::uint16_t v : rgb_key) {
      const Bytes two = be16(v);
      key.insert(key.end(), two.begin(), two.end());
    }
    add("tRNS", key);
  }
  return png::file(image, color_type, interlaced, chunks);
}

// Every colour type and bit depth PNG allows, interlaced or not, stores exactly as the PPM of
// the same pixels does: the samples are scaled as a PPM's are and the colour match is the same.
TEST(png_cli, every_colour_type_and_depth_stores_as_the_ppm_of_the_same_pixels) {
  const sample_picture colour = colour_picture();
  const struct {
    const char* name;
    Bytes png;
    Bytes ppm;
  } cases[] = {
      {"RGB 8, transparent colour", png_for(colour, png_kind::rgb, 8), ppm_for(colour)},
      {"RGB 16, transparent colour", png_for(colour, png_kind::rgb, 16), ppm_for(colour)},
      {"RGB 8, tRNS colour", png_for(colour, png_kind::rgb_trns, 8), ppm_for(colour)},
      {"RGB 16, tRNS colour, interlaced", png_for(colour, png_kind::rgb_trns, 16, true),
       ppm_for(colour)},
      {"RGBA 8", png_for(colour, png_kind::rgba, 8), ppm_for(colour)},
      {"RGBA 8, interlaced", png_for(colour, png_kind::rgba, 8, true), ppm_for(colour)},
      {"RGBA 16", png_for(colour, png_kind::rgba, 16), ppm_for(colour)},
      {"palette 4 bits, tRNS", png_for(colour, png_kind::palette, 4), ppm_for(colour)},
      {"palette 8 bits, tRNS, interlaced", png_for(colour, png_kind::palette, 8, true),
       ppm_for(colour)},
      {"grey 1 bit", png_for(grey_picture(1, false), png_kind::grey, 1),
       ppm_for(grey_picture(1, false))},
      {"grey 2 bits", png_for(grey_picture(3, false), png_kind::grey, 2),
       ppm_for(grey_picture(3, false))},
      {"grey 4 bits, interlaced", png_for(grey_picture(15, false), png_kind::grey, 4, true),
       ppm_for(grey_picture(15, false))},
      {"grey 8 bits, tRNS grey", png_for(grey_picture(255, true), png_kind::grey_trns, 8),
       ppm_for(grey_picture(255, true))},
      {"grey 16 bits", png_for(grey_picture(65535, false), png_kind::grey, 16),
       ppm_for(grey_picture(65535, false))},
      {"grey and alpha 8", png_for(grey_picture(255, true), png_kind::grey_alpha, 8),
       ppm_for(grey_picture(255, true))},
      {"grey and alpha 16", png_for(grey_picture(255, true), png_kind::grey_alpha, 16),
       ppm_for(grey_picture(255, true))},
  };
  for (const auto& c : cases) {
    Bytes stored[2];
    for (int i = 0; i < 2; ++i) {
      scratch_dir dir("colour_type");
      wadtools::WriteFileBytes(dir / "doom.wad", game_wad({{"PIC", two_by_three_lump()}}).Build());
      wadtools::WriteFileBytes(dir / "in", i == 0 ? c.png : c.ppm);
      const run_result result = run_quillon(dir.path(), {"pic", "-s", "in"});
      ASSERT_EQ(result.status, 0) << c.name << (i == 0 ? " PNG: " : " PPM: ") << result.err;
      stored[i] = wadtools::ReadFileBytes(dir / "doom.wad");
    }
    EXPECT_EQ(stored[0], stored[1]) << c.name;
  }
}

}  // namespace
}  // namespace qtest
