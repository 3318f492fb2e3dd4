// SPDX-License-Identifier: GPL-2.0-or-later
// The sound table and the sample search: the names, the hexadecimal helpers, the positions and
// lengths found on the builder's WADs, and the header pattern on small hand-made WADs.
#include "dos_error.h"
#include "kelvane_harness.h"
#include "shown_text.h"
#include "sound_table.h"

namespace kelvane_test {
namespace {

using wadtools::Bytes;

TEST(SoundTable, NamesInWadOrder) {
  EXPECT_STREQ(kelvane::SoundName(1), "Pistol");
  EXPECT_STREQ(kelvane::SoundName(25), "Search Sound");
  EXPECT_STREQ(kelvane::SoundName(47), "Search Sound");
  EXPECT_STREQ(kelvane::SoundName(49), "Punch");
  EXPECT_STREQ(kelvane::SoundName(50), "*Plasma Rifle");
  EXPECT_STREQ(kelvane::SoundName(59), "*Boss ][ Dies");
  EXPECT_STREQ(kelvane::SoundName(61), "*Boss ][ Movement");
  for (int i = 1; i <= kelvane::kTotalSoundCount; ++i) {
    EXPECT_LE(std::string(kelvane::SoundName(i)).size(), 20u) << i;
    EXPECT_EQ(kelvane::SoundName(i)[0] == '*', i > kelvane::kBaseSoundCount) << i;
  }
}

TEST(SoundTable, TrimRight) {
  EXPECT_EQ(kelvane::TrimRight("A.B   "), "A.B");
  EXPECT_EQ(kelvane::TrimRight("   "), "");
  EXPECT_EQ(kelvane::TrimRight(" A B"), " A B");
}

// Each kind of WAD, identified and searched: every sound where the builder put it.
TEST(SampleSearch, FindsEverySoundOfTheBuiltWads) {
  for (const WadKind kind :
       {WadKind::kShareware099, WadKind::kShareware110, WadKind::kCommercial}) {
    GameDisk game;
    WriteGame(game, kind);
    Program program(game);
    program.k.FindProgDir();
    program.k.IdentifyWad();
    program.k.SearchSamples();
    const int count = wadtools::SoundCountOf(kind);
    ASSERT_EQ(program.k.Sounds.SoundCount, count);
    const wadtools::SoundLayout& layout = GameWad(kind).layout;
    for (int n = 1; n <= count; ++n) {
      EXPECT_EQ(program.k.Sounds[n].Position, layout.Position(n)) << "sound " << n;
      EXPECT_EQ(program.k.Sounds[n].Length, layout.Length(n)) << "sound " << n;
    }
    for (int n = count + 1; n <= kelvane::kTotalSoundCount; ++n) {
      EXPECT_EQ(program.k.Sounds[n].Position, 0);
      EXPECT_EQ(program.k.Sounds[n].Length, 0);
    }
  }
}

// A WAD of `lead` bytes of filler, then `head`, then 48 empty sounds (00 11 2B 00 00 00, length
// 0), so that a shareware search finds its 49 headers.
Bytes SearchWad(std::size_t lead, const Bytes& head) {
  Bytes wad(lead, 0x80);
  wad.insert(wad.end(), head.begin(), head.end());
  for (int i = 0; i < 48; ++i) wad.insert(wad.end(), {0x00, 0x11, 0x2B, 0x00, 0x00, 0x00});
  return wad;
}

Bytes WithData(Bytes head, std::size_t length) {
  head.insert(head.end(), length, 0x80);
  return head;
}

struct Searched {
  kelvane::SoundEntry first;
  kelvane::SoundEntry second;
  int count;
};

// Searches a hand-made WAD from `offset` as the shareware search does.
Searched Search(const Bytes& wad, std::int32_t offset) {
  GameDisk game;
  game.WriteFile(game.dir() + "DOOM1.WAD", wad);
  Program program(game);
  program.k.ProgDir = game.dir();
  program.k.WadName = "DOOM1.WAD";
  program.k.Shareware = true;
  program.k.SoundOffset = offset;
  program.k.SearchSamples();
  EXPECT_EQ(program.screen.RowText(1), std::string(49, '.'));
  return {program.k.Sounds[1], program.k.Sounds[2], program.k.Sounds.SoundCount};
}

TEST(SampleSearch, HeaderPatternCases) {
  const struct {
    const char* what;
    Bytes head;  // starts at file offset 10
    std::int32_t position;
    std::int32_t length;
  } cases[] = {
      {"sound header 03 00 11 2B 34 12 00 00: the count's low byte is dropped",
       WithData({0x03, 0x00, 0x11, 0x2B, 0x34, 0x12, 0x00, 0x00}, 4608), 17, 4608},
      {"00 00 11 2B: found at the second 00",
       WithData({0x00, 0x00, 0x11, 0x2B, 0x00, 0x9C, 0x00}, 39936), 17, 39936},
      {"00 11 00 11 2B: found at the second 00",
       WithData({0x00, 0x11, 0x00, 0x11, 0x2B, 0x07, 0x01, 0x02}, 258), 18, 258},
      {"11 2B without 00 before it is no match",
       WithData({0x11, 0x2B, 0x01, 0x02, 0x00, 0x11, 0x2B, 0x00, 0x00, 0x05}, 5), 20, 5},
      {"00 11 2C and 00 12 2B are no match",
       WithData({0x00, 0x11, 0x2C, 0x00, 0x12, 0x2B, 0x00, 0x11, 0x2B, 0x00, 0x01, 0xFF}, 511), 22,
       511},
      {"a header inside a sound's data is skipped",
       {0x00, 0x11, 0x2B, 0x00, 0x00, 0x06, 0x00, 0x11, 0x2B, 0x00, 0x00, 0x00},
       16,
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Searched found = Search(SearchWad(10, c.head), 10);
    EXPECT_EQ(found.first.Position, c.position);
    EXPECT_EQ(found.first.Length, c.length);
    EXPECT_EQ(found.second.Position, 10 + static_cast<std::int32_t>(c.head.size()) + 6);
    EXPECT_EQ(found.count, 49);
  }
}

TEST(SampleSearch, StartsAtTheSoundOffset) {
  // 50 empty sounds from offset 0; the search from offset 1 misses the first.
  const Searched found = Search(SearchWad(0, {0x00, 0x11, 0x2B, 0x00, 0x00, 0x00,  //
                                              0x00, 0x11, 0x2B, 0x00, 0x00, 0x00}),
                                1);
  EXPECT_EQ(found.first.Position, 12);
}

// Searches a WAD that holds fewer than 49 headers: the read past its end is error 100.
void ExpectShortRead(const Bytes& wad, int dots) {
  GameDisk game;
  game.WriteFile(game.dir() + "DOOM1.WAD", wad);
  Program program(game);
  program.k.ProgDir = game.dir();
  program.k.WadName = "DOOM1.WAD";
  program.k.Shareware = true;
  try {
    program.k.SearchSamples();
    ADD_FAILURE() << "the search went past the end of the file";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Code(), 100);
  }
  EXPECT_EQ(program.screen.RowText(1), std::string(dots, '.'));
}

TEST(SampleSearch, WadEndingBeforeTheLastSoundIsError100) {
  Bytes wad = SearchWad(0, {});
  wad.resize(wad.size() - 4);  // the last empty sound is cut inside its header
  ExpectShortRead(wad, 47);
}

TEST(SampleSearch, SkipPastTheEndOfTheFileIsError100) {
  Bytes wad = SearchWad(0, {});
  wad.resize(wad.size() - 6);
  wad.insert(wad.end(), {0x00, 0x11, 0x2B, 0x00, 0x10, 0x00});  // 4,096 bytes that are not there
  ExpectShortRead(wad, 48);
}

}  // namespace
}  // namespace kelvane_test
