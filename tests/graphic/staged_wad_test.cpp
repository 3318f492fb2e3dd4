// SPDX-License-Identifier: GPL-2.0-or-later
// The staged changes of a folder's store: every sequence of writes and cuts reads back as the
// same sequence applied to the WAD itself, and commit() leaves the WAD exactly so, in one
// transaction; until then the WAD is untouched.
#include <gtest/gtest.h>

#include <functional>

#include "memory_wad.h"
#include "staged_wad.h"
#include "wad_journal.h"

namespace qtest {
namespace {

using bytes = std::vector<std::uint8_t>;

// The same step on the staged WAD and on a plain copy of the bytes.
struct step {
  std::uint64_t offset;  // where to write, or the new length
  bytes data;            // empty: a cut or growth to `offset`
};

void apply(bytes& plain, const step& s) {
  if (s.data.empty()) {
    plain.resize(static_cast<std::size_t>(s.offset));
    return;
  }
  if (plain.size() < s.offset + s.data.size()) plain.resize(s.offset + s.data.size());
  std::copy(s.data.begin(), s.data.end(), plain.begin() + static_cast<std::ptrdiff_t>(s.offset));
}

TEST(staged_wad, reads_and_commits_what_the_steps_leave) {
  bytes original(40);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i + 1);
  const std::vector<std::pair<const char*, std::vector<step>>> cases{
      {"apart", {{2, {9, 9}}, {30, {8}}}},
      {"overlapping", {{2, {9, 9, 9, 9}}, {4, {7, 7, 7, 7}}, {0, {6, 6, 6}}}},
      {"abutting then spanning", {{10, {1, 1}}, {12, {2, 2}}, {14, {3}}, {11, {5, 5, 5}}}},
      {"appended one after another", {{40, {1, 2}}, {42, {3}}, {43, {4, 5}}, {41, {6, 6}}}},
      {"past the end with a gap", {{45, {1}}}},
      {"inside a change", {{10, {1, 2, 3, 4, 5}}, {11, {9, 9}}, {10, {8}}, {14, {7}}}},
      {"over the head of a change", {{20, {1, 2, 3, 4, 5}}, {18, {9, 9, 9}}}},
      {"over changes whole", {{20, {1}}, {22, {2}}, {24, {3}}, {19, {4, 4, 4, 4, 4, 4}}}},
      // Lump and directory, then the next lump where that directory starts, and so on.
      {"each directory written over by the next lump",
       {{40, {1, 1, 5, 5, 5}}, {42, {2, 2, 6, 6, 6, 6}}, {44, {3, 7, 7, 7, 7, 7}}}},
      {"cut", {{5, {7, 7}}, {20, {}}}},
      {"cut then grown", {{15, {7, 7}}, {10, {}}, {12, {3}}, {30, {}}}},
      {"cut inside a change", {{8, {1, 2, 3, 4}}, {10, {}}, {14, {}}}},
  };
  for (const auto& [label, steps] : cases) {
    memory_wad_file wad(original);
    quillon::staged_wad staged(wad);
    bytes plain = original;
    for (const step& s : steps) {
      if (s.data.empty()) {
        ASSERT_EQ(staged.storage().truncate(s.offset), 0);
      } else {
        ASSERT_EQ(staged.storage().write_at(s.offset, s.data), 0);
      }
      apply(plain, s);
    }
    std::uint64_t length = 0;
    ASSERT_EQ(staged.storage().length(length), 0);
    EXPECT_EQ(length, plain.size()) << label;
    bytes seen(plain.size() + 4, 0xEE);
    EXPECT_EQ(staged.read_at(0, seen), plain.size()) << label;
    seen.resize(plain.size());
    EXPECT_EQ(seen, plain) << label;
    // A read from the middle sees the same bytes.
    if (plain.size() > 9) {
      bytes part(5);
      EXPECT_EQ(staged.read_at(7, part), 5u) << label;
      EXPECT_EQ(part, bytes(plain.begin() + 7, plain.begin() + 12)) << label;
    }
    EXPECT_EQ(wad.bytes(), original) << label;
    EXPECT_TRUE(staged.commit().committed()) << label;
    EXPECT_EQ(wad.bytes(), plain) << label;
  }
}

}  // namespace
}  // namespace qtest
