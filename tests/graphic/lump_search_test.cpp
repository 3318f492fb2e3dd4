// SPDX-License-Identifier: GPL-2.0-or-later
// find_lump on directories whose names are written byte by byte: a name's text ends at its
// first zero byte whatever follows it, a name of 8 letters has none, and the scan reads the
// directory a block at a time, so the blocks' edges and a directory cut short by the end of the
// file are crossed too.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "failure.h"
#include "fixtures.h"
#include "memory_wad.h"
#include "wad.h"

namespace qtest {
namespace {

using name_bytes = std::array<std::uint8_t, 8>;

name_bytes raw(const std::string& text) {
  name_bytes bytes{};
  for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(text[i]);
  }
  return bytes;
}

// PLAYPAL, COLORMAP, then the entries named as given (HELP1 and F_END among them as wanted).
Bytes wad_of(const std::vector<name_bytes>& names) {
  wadtools::WadBuilder builder;
  builder.Add("PLAYPAL", playpal_lump()).Add("COLORMAP", colormap_lump());
  for (std::size_t i = 0; i < names.size(); ++i) {
    builder.Add("E" + std::to_string(i), two_by_three_lump());
  }
  Bytes wad = builder.Build();
  const std::uint32_t dir = wadtools::GetLe32(wad, 8);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::copy(names[i].begin(), names[i].end(), wad.begin() + dir + 16 * (i + 2) + 8);
  }
  return wad;
}

// The index of the entry found (counted from 0 at PLAYPAL), or the message of the failure.
std::string search(const Bytes& wad, const std::string& wanted) {
  memory_wad_file file(wad);
  try {
    const quillon::found_lump lump = quillon::find_lump(file, wanted);
    return std::to_string((lump.entry_offset - wadtools::GetLe32(wad, 8)) / 16);
  } catch (const quillon::fatal_error& failure) {
    EXPECT_EQ(failure.status(), 8);
    return failure.message();
  }
}

TEST(lump_search, a_name_ends_at_its_first_zero_byte_and_eight_letters_need_none) {
  const name_bytes help1_with_tail{'H', 'E', 'L', 'P', '1', 0, 0xAA, 0x55};
  const name_bytes ab_with_tail{'A', 'B', 0, 'C', 'D', 0xFF, 0xFF, 0xFF};
  const name_bytes f_end_with_tail{'F', '_', 'E', 'N', 'D', 0, 'X', 0};
  const Bytes wad = wad_of({raw("ABCDEFG"), help1_with_tail, raw("ABCDEFGH"), raw("ABCDEFG"),
                            ab_with_tail, raw("ABC"), raw(""), f_end_with_tail, raw("LATER")});
  const struct {
    const char* wanted;
    std::string result;
  } cases[] = {
      {"HELP1", "3"},  // the start marker itself, its tail ignored
      {"ABCDEFGH", "4"},
      {"ABCDEFG", "5"},  // not entry 4, whose eighth byte is a letter
      {"AB", "6"},       // what follows the zero byte is no part of the name
      {"ABC", "7"},
      {"", "8"},  // the first name that is empty
      {"F_END", "9"},
      {"ABCDEFGHI", "Failed to locate: ABCDEFGHI\n"},  // nine letters match nothing
      {"abc", "Failed to locate: abc\n"},
      {"LATER", "Failed to locate: LATER\n"},  // behind F_END, whose tail is ignored too
  };
  for (const auto& c : cases) EXPECT_EQ(search(wad, c.wanted), c.result) << c.wanted;
}

TEST(lump_search, long_directories_are_scanned_across_their_blocks_to_the_end) {
  for (const std::size_t fillers : {4093u, 4094u, 4095u, 40000u}) {
    std::vector<name_bytes> names{raw("HELP1")};
    for (std::size_t i = 0; i < fillers; ++i) names.push_back(raw("X" + std::to_string(i)));
    names.push_back(raw("WANTED"));
    names.push_back(raw("F_END"));
    const Bytes wad = wad_of(names);
    EXPECT_EQ(search(wad, "WANTED"), std::to_string(fillers + 3)) << fillers;
    EXPECT_EQ(search(wad, "NONE"), "Failed to locate: NONE\n") << fillers;

    // Without F_END, and with a directory that claims more entries than the file holds.
    Bytes open_ended = wad_of(std::vector<name_bytes>(names.begin(), names.end() - 1));
    wadtools::PutLe32(open_ended, 4, wadtools::GetLe32(open_ended, 4) + 1000);
    EXPECT_EQ(search(open_ended, "WANTED"), std::to_string(fillers + 3)) << fillers;
    EXPECT_EQ(search(open_ended, "NONE"), "Failed to locate sprite: NONE\n") << fillers;
  }
}

TEST(lump_search, without_help1_nothing_is_found) {
  const Bytes wad = wad_of({raw("HELP"), raw("HELP12"), raw("PIC"), raw("F_END")});
  for (const char* wanted : {"PIC", "HELP1", "F_END"}) {
    EXPECT_EQ(search(wad, wanted), "Failed to locate start of entries\n") << wanted;
  }
}

}  // namespace
}  // namespace qtest
