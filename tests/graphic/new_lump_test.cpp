// SPDX-License-Identifier: GPL-2.0-or-later
// Adding a lump, in memory: the directory with the new entry in its place, and the change made
// whole or not at all whichever call of its transaction fails, and wherever the power is cut.
#include "new_lump.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "fixtures.h"
#include "memory_wad.h"

namespace qtest {
namespace {

Bytes pwad() {
  wadtools::WadBuilder builder;
  builder.Magic("PWAD").Add("S_START", {}).Add("TROOA1", picture_lump({{1, 2}}, 1, 1));
  builder.Add("S_END", {}).Add("OTHER", picture_lump({{3}}, 0, 1));
  return builder.Build();
}

const Bytes picture = picture_lump({{4, 5, 6}, {7, -1, 8}}, 1, 2);

// The PWAD after a whole add of the sprite NEW, made once without faults.
Bytes added(const Bytes& before) {
  memory_wad_file wad(before);
  const quillon::wad_directory directory = quillon::read_directory(wad, "mod.wad");
  quillon::add_lump(wad.storage(), directory, "NEW", picture, quillon::lump_kind::sprite);
  return wad.bytes();
}

// How many calls of the storage the add makes, the directory read before it aside.
std::size_t calls_of_an_add(const Bytes& before) {
  memory_wad_file wad(before);
  const quillon::wad_directory directory = quillon::read_directory(wad, "mod.wad");
  wad.store.clear_calls();
  quillon::add_lump(wad.storage(), directory, "NEW", picture, quillon::lump_kind::sprite);
  return wad.store.calls().size();
}

TEST(new_lump, the_whole_add_puts_picture_and_directory_behind_the_old_end) {
  const Bytes before = pwad();
  const Bytes after = added(before);
  ASSERT_EQ(after.size(), before.size() + picture.size() + 16 * 5);
  EXPECT_TRUE(std::equal(before.begin() + 12, before.end(), after.begin() + 12));
  EXPECT_EQ(wadtools::GetLe32(after, 4), 5u);
  EXPECT_EQ(wadtools::GetLe32(after, 8), before.size() + picture.size());
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), after.begin() + before.size()));
  // NEW stands right before S_END, its data at the old end.
  const std::size_t entry = before.size() + picture.size() + 16 * 2;
  EXPECT_EQ(wadtools::GetLe32(after, entry), before.size());
  EXPECT_EQ(wadtools::GetLe32(after, entry + 4), picture.size());
  EXPECT_EQ(std::string(after.begin() + static_cast<std::ptrdiff_t>(entry + 8),
                        after.begin() + static_cast<std::ptrdiff_t>(entry + 11)),
            "NEW");
}

TEST(new_lump, a_failure_at_any_call_leaves_the_pwad_as_it_was) {
  const Bytes before = pwad();
  const std::size_t calls = calls_of_an_add(before);
  ASSERT_GT(calls, 3u);
  for (std::size_t n = 1; n <= calls; ++n) {
    memory_wad_file wad(before);
    const quillon::wad_directory directory = quillon::read_directory(wad, "mod.wad");
    wad.store.clear_calls();
    wad.store.fail_at(n, EIO);
    try {
      quillon::add_lump(wad.storage(), directory, "NEW", picture, quillon::lump_kind::sprite);
      // Only the journal's removal, the commit point, may fail and leave the new PWAD whole.
      ADD_FAILURE() << "call " << n << " failed without a word";
    } catch (const quillon::fatal_error& failure) {
      EXPECT_EQ(failure.status(), quillon::status_wad_write) << n;
      EXPECT_TRUE(failure.message().ends_with("; the WAD is unchanged\n"))
          << n << ": " << failure.message();
      EXPECT_EQ(wad.bytes(), before) << "call " << n;
      EXPECT_FALSE(wad.store.journal) << "call " << n;
    }
  }
}

TEST(new_lump, a_power_cut_at_any_call_comes_back_old_or_new) {
  const Bytes before = pwad();
  const Bytes after = added(before);
  const std::size_t calls = calls_of_an_add(before);
  for (std::size_t n = 1; n <= calls; ++n) {
    for (const std::size_t bytes_in : {std::size_t{0}, std::size_t{7}}) {
      memory_wad_file wad(before);
      const quillon::wad_directory directory = quillon::read_directory(wad, "mod.wad");
      wad.store.clear_calls();
      wad.store.cut_power_at(n, bytes_in);
      try {
        quillon::add_lump(wad.storage(), directory, "NEW", picture, quillon::lump_kind::sprite);
      } catch (const wad_journal::memory_storage::power_cut&) {
      }
      wad.store.clear_calls();
      ASSERT_TRUE(wad_journal::recover(wad.store).ok()) << n;
      EXPECT_TRUE(wad.bytes() == before || wad.bytes() == after)
          << "call " << n << ", " << bytes_in << " bytes in";
      EXPECT_FALSE(wad.store.journal) << n;
    }
  }
}

}  // namespace
}  // namespace qtest
