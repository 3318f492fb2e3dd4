// SPDX-License-Identifier: GPL-2.0-or-later
// The demo WADs as the two editors see them: the sound editor's byte-pattern search and
// soundfile extents over the raw bytes, the graphic editor's directory entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "demo_content.h"
#include "kelvane_wad.h"
#include "wad_reader.h"
#include "require_peer.h"

namespace wadtools {
namespace {

constexpr std::int64_t kDatFileSize = 499712;
constexpr std::int64_t kDacFileSize = 142336;

struct Found {
  std::int64_t position;
  std::int64_t length;
};

// The sound editor's sample search: one byte at a time from `offset`, the pattern 00 11 2B,
// then c0 c1 c2, Length = 256 x c1 + c2, a skip over the data, and the commercial gap after
// sound 49. Reading past the end is the editor's error 100.
std::vector<Found> SearchSamples(const Bytes& wad, std::int64_t offset, int target) {
  std::int64_t at = offset;
  const auto next = [&]() -> int {
    if (at < 0 || at >= static_cast<std::int64_t>(wad.size())) throw std::out_of_range("100");
    return wad[static_cast<std::size_t>(at++)];
  };
  std::vector<Found> found;
  while (static_cast<int>(found.size()) < target) {
    int candidate = next();
    while (true) {
      if (candidate != 0x00) {
        candidate = next();
        continue;
      }
      if ((candidate = next()) != 0x11) continue;
      if ((candidate = next()) != 0x2B) continue;
      break;
    }
    next();  // c0
    const int c1 = next(), c2 = next();
    found.push_back({at, 256 * c1 + c2});
    at = found.back().position + found.back().length;
    if (found.size() == 49 && target == 61) at += kCommercialGap;
  }
  return found;
}

// A soundfile save: whole 1,024-byte blocks from `start` until the position passes `end`.
std::int64_t SavedSize(const Bytes& wad, std::int64_t start, std::int64_t end) {
  std::int64_t position = start;
  const auto size = static_cast<std::int64_t>(wad.size());
  while (true) {
    const std::int64_t got = std::min<std::int64_t>(1024, size - position);
    if (got <= 0) break;
    position += got;
    if (position > end) break;
  }
  return position - start;
}

struct Case {
  const char* name;
  WadKind kind;
  bool freedoom;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DemoWadTest : public testing::TestWithParam<Case> {};

TEST_P(DemoWadTest, EditorsFindWhatTheLayoutSays) {
  const Case& c = GetParam();
  std::vector<ContentSource> sources;
  if (c.freedoom) {
    REQUIRE_PEER(std::filesystem::exists(FREEDOOM1_WAD), "Freedoom");
    sources.push_back({"freedoom1.wad", WadReader::FromFile(FREEDOOM1_WAD)});
  }
  const GatheredContent gathered = GatherDemoContent(sources);
  const BuiltWad built = BuildKelvaneWad(c.kind, gathered.content);
  const Bytes& wad = built.bytes;
  if (c.kind == WadKind::kShareware099) {
    EXPECT_EQ(wad.size(), 4207819u);
  } else if (c.kind == WadKind::kShareware110) {
    EXPECT_EQ(wad.size(), 4274218u);
  }

  const int count = SoundCountOf(c.kind);
  const std::vector<Found> found = SearchSamples(wad, SoundOffsetOf(c.kind), count);
  for (int n = 1; n <= count; ++n) {
    EXPECT_EQ(found[n - 1].position, built.layout.Position(n)) << "sound " << n;
    EXPECT_EQ(found[n - 1].length, built.layout.Length(n)) << "sound " << n;
  }

  const std::int64_t end49 = found[48].position + found[48].length;
  EXPECT_EQ(SavedSize(wad, SoundOffsetOf(c.kind), end49), kDatFileSize);
  if (count == 61) {
    EXPECT_EQ(SavedSize(wad, end49 + kCommercialGap, found[60].position + found[60].length),
              kDacFileSize);
  }

  const WadReader reader(wad);
  const std::vector<LumpInfo>& lumps = reader.Lumps();
  ASSERT_GE(lumps.size(), 4u);
  EXPECT_EQ(lumps[0].name, "PLAYPAL");
  EXPECT_EQ(lumps[1].name, "COLORMAP");
  EXPECT_EQ(lumps[2].name, "HELP1");
  const std::size_t f_end = 3 + gathered.content.pictures.size() - 1;
  ASSERT_LT(f_end, lumps.size());
  EXPECT_EQ(lumps[f_end].name, "F_END");
  for (std::size_t i = 2; i < f_end; ++i) {
    EXPECT_TRUE(IsPictureLump(*reader.Find(lumps[i].name))) << lumps[i].name;
  }
  EXPECT_EQ(lumps.size(), f_end + 1 + count);  // then the sounds, nothing else
}

INSTANTIATE_TEST_SUITE_P(KindsAndContent, DemoWadTest,
                         testing::Values(Case{"Shareware099", WadKind::kShareware099, false},
                                         Case{"Shareware110", WadKind::kShareware110, false},
                                         Case{"Commercial", WadKind::kCommercial, false},
                                         Case{"Shareware099Freedoom", WadKind::kShareware099, true},
                                         Case{"Shareware110Freedoom", WadKind::kShareware110, true},
                                         Case{"CommercialFreedoom", WadKind::kCommercial, true}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace wadtools
