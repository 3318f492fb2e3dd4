// SPDX-License-Identifier: GPL-2.0-or-later
// Adding a lump, in memory: the directory with the new entry in its place, written over only a
// directory that the same run wrote, and the change made whole or not at all whichever call of
// its transaction fails, and wherever the power is cut.
#include "new_lump.h"

#include <gtest/gtest.h>

#include "failure.h"
#include "fixtures.h"
#include "memory_wad.h"
#include "wad_reader.h"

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
Bytes added(const Bytes& before, std::uint64_t own_from = UINT64_MAX) {
  memory_wad_file wad(before);
  const quillon::wad_directory directory = quillon::read_directory(wad, "mod.wad");
  quillon::add_lump(wad.storage(), directory, "NEW", picture, quillon::lump_kind::sprite, own_from);
  return wad.bytes();
}

// How many calls of the storage the add makes, the directory read before it aside.
std::size_t calls_of_an_add(const Bytes& before, std::uint64_t own_from) {
  memory_wad_file wad(before);
  const quillon::wad_directory directory = quillon::read_directory(wad, "mod.wad");
  wad.store.clear_calls();
  quillon::add_lump(wad.storage(), directory, "NEW", picture, quillon::lump_kind::sprite, own_from);
  return wad.store.calls().size();
}

// An add onto the PWAD as it stands, and an add that writes over the directory which an add of
// FIRST, past the PWAD's old end, wrote.
struct add_case {
  const char* label;
  Bytes before;
  std::uint64_t own_from;
};

std::vector<add_case> add_cases() {
  const Bytes start = pwad();
  memory_wad_file wad(start);
  quillon::add_lump(wad.storage(), quillon::read_directory(wad, "mod.wad"), "FIRST",
                    picture_lump({{1}}, 0, 0), quillon::lump_kind::other);
  return {{"onto the PWAD", start, UINT64_MAX},
          {"over its own directory", wad.bytes(), start.size()}};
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

// A lump added by a run that added others before it goes where the directory the add before it
// wrote starts; the WAD's own directory, and one that other data follow, stay where they are.
TEST(new_lump, writes_over_only_a_directory_of_its_own_run_that_ends_the_file) {
  const Bytes start = pwad();
  const Bytes first = picture_lump({{1}}, 0, 0);
  const Bytes moved{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // a picture moved behind the directory
  struct reuse {
    const char* label;
    std::uint64_t own_from;  // of both adds
    bool data_behind;        // bytes appended between the adds
    bool written_over;
  };
  for (const reuse& c : {reuse{"a single run's", UINT64_MAX, false, false},
                         reuse{"the run's own", start.size(), false, true},
                         reuse{"the run's own, data behind it", start.size(), true, false}}) {
    memory_wad_file wad(start);
    quillon::add_lump(wad.storage(), quillon::read_directory(wad, "mod.wad"), "FIRST", first,
                      quillon::lump_kind::other, c.own_from);
    EXPECT_EQ(wad.bytes().size(), start.size() + first.size() + 16 * 5) << c.label;
    if (c.data_behind) wad.store.wad.insert(wad.store.wad.end(), moved.begin(), moved.end());
    const Bytes between = wad.bytes();
    const std::size_t first_directory = wadtools::GetLe32(between, 8);
    quillon::add_lump(wad.storage(), quillon::read_directory(wad, "mod.wad"), "NEW", picture,
                      quillon::lump_kind::sprite, c.own_from);
    const Bytes after = wad.bytes();
    const std::size_t new_at = c.written_over ? first_directory : between.size();
    EXPECT_EQ(after.size(), new_at + picture.size() + 16 * 6) << c.label;
    EXPECT_TRUE(std::equal(between.begin() + 12, between.begin() + new_at, after.begin() + 12))
        << c.label;
    const wadtools::WadReader reader(after);
    std::vector<std::string> names;
    for (const wadtools::LumpInfo& lump : reader.Lumps()) names.push_back(lump.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"S_START", "TROOA1", "NEW", "S_END", "OTHER", "FIRST"}))
        << c.label;
    EXPECT_EQ(reader.Lumps()[2].offset, new_at) << c.label;
    EXPECT_EQ(reader.Find("NEW"), picture) << c.label;
    EXPECT_EQ(reader.Find("FIRST"), first) << c.label;
    EXPECT_EQ(reader.Find("OTHER"), picture_lump({{3}}, 0, 1)) << c.label;
  }
}

TEST(new_lump, a_failure_at_any_call_leaves_the_pwad_as_it_was) {
  for (const add_case& c : add_cases()) {
    const Bytes& before = c.before;
    const std::size_t calls = calls_of_an_add(before, c.own_from);
    ASSERT_GT(calls, 3u);
    for (std::size_t n = 1; n <= calls; ++n) {
      memory_wad_file wad(before);
      const quillon::wad_directory directory = quillon::read_directory(wad, "mod.wad");
      wad.store.clear_calls();
      wad.store.fail_at(n, EIO);
      try {
        quillon::add_lump(wad.storage(), directory, "NEW", picture, quillon::lump_kind::sprite,
                          c.own_from);
        // Only the journal's removal, the commit point, may fail and leave the new PWAD whole.
        ADD_FAILURE() << "call " << n << " failed without a word";
      } catch (const quillon::fatal_error& failure) {
        EXPECT_EQ(failure.status(), quillon::status_wad_write) << n;
        EXPECT_TRUE(failure.message().ends_with("; the WAD is unchanged\n"))
            << n << ": " << failure.message();
        EXPECT_EQ(wad.bytes(), before) << c.label << ", call " << n;
        EXPECT_FALSE(wad.store.journal) << c.label << ", call " << n;
      }
    }
  }
}

TEST(new_lump, a_power_cut_at_any_call_comes_back_old_or_new) {
  for (const add_case& c : add_cases()) {
    const Bytes& before = c.before;
    const Bytes after = added(before, c.own_from);
    const std::size_t calls = calls_of_an_add(before, c.own_from);
    for (std::size_t n = 1; n <= calls; ++n) {
      for (const std::size_t bytes_in : {std::size_t{0}, std::size_t{7}}) {
        memory_wad_file wad(before);
        const quillon::wad_directory directory = quillon::read_directory(wad, "mod.wad");
        wad.store.clear_calls();
        wad.store.cut_power_at(n, bytes_in);
        try {
          quillon::add_lump(wad.storage(), directory, "NEW", picture, quillon::lump_kind::sprite,
                            c.own_from);
        } catch (const wad_journal::memory_storage::power_cut&) {
        }
        wad.store.clear_calls();
        ASSERT_TRUE(wad_journal::recover(wad.store).ok()) << n;
        EXPECT_TRUE(wad.bytes() == before || wad.bytes() == after)
            << c.label << ", call " << n << ", " << bytes_in << " bytes in";
        EXPECT_FALSE(wad.store.journal) << n;
      }
    }
  }
}

}  // namespace
}  // namespace qtest
