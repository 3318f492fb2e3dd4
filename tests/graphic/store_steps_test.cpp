// SPDX-License-Identifier: GPL-2.0-or-later
// A whole store in process, on a WAD held in memory, looked at after every changing call: the
// state between any two calls (where a crash or a kill could leave the file) has the entry
// pointing at a whole picture, the old one or the new one; a store whose Nth call fails is
// undone to the old bytes; and when the undo fails too, the message says so.
#include <gtest/gtest.h>

#include <cerrno>

#include "failure.h"
#include "fixtures.h"
#include "memory_wad.h"
#include "store.h"
#include "wad_edit.h"

namespace qtest {
namespace {

quillon::matched_image image_of(const rows_t& rows) {
  quillon::matched_image image;
  image.width = static_cast<int>(rows[0].size());
  image.height = static_cast<int>(rows.size());
  image.file_point.emplace(1, 1);
  for (const auto& row : rows) {
    for (const int index : row) {
      image.map.push_back(static_cast<std::uint8_t>(index < 0 ? 0 : index));
      image.invis.push_back(index < 0 ? 1 : 0);
    }
  }
  return image;
}

struct scenario {
  const char* name;
  rows_t rows;
};
// The old picture takes 30 bytes: one that fits, one of exactly its size, one that is appended.
const scenario scenarios[] = {
    {"smaller", {{9, 8}, {-1, 7}}},
    {"same_size", {{5, -1}, {6, 7}, {-1, 9}}},
    {"larger", {{1, 2, 3}, {4, -1, 6}, {7, 8, 9}}},
};

Bytes old_wad() { return game_wad({{"PIC", two_by_three_lump()}, {"NEXT", {1, 2, 3}}}).Build(); }

// The WAD that a store of `lump` must leave: in place with the entry unchanged when it fits,
// else appended with only the entry's offset and size changed.
Bytes finished_wad(const Bytes& lump) {
  Bytes wad = old_wad();
  const std::size_t at = entry_at(wad, "PIC");
  if (lump.size() <= wadtools::GetLe32(wad, at + 4)) {
    std::copy(lump.begin(), lump.end(), wad.begin() + wadtools::GetLe32(wad, at));
  } else {
    wadtools::PutLe32(wad, at, static_cast<std::uint32_t>(wad.size()));
    wadtools::PutLe32(wad, at + 4, static_cast<std::uint32_t>(lump.size()));
    wad.insert(wad.end(), lump.begin(), lump.end());
  }
  return wad;
}

// Whether the entry of PIC points at the old lump whole or at the new picture whole.
bool points_at_a_whole_picture(const Bytes& wad, const Bytes& new_lump) {
  const Bytes before = old_wad();
  const std::size_t at = entry_at(before, "PIC");
  const std::uint64_t offset = wadtools::GetLe32(wad, at);
  const std::uint64_t size = wadtools::GetLe32(wad, at + 4);
  if (offset + size > wad.size()) return false;
  const auto lump = wad.begin() + static_cast<long>(offset);
  const auto old_lump = before.begin() + wadtools::GetLe32(before, at);
  const bool old_entry =
      std::equal(wad.begin() + static_cast<long>(at), wad.begin() + static_cast<long>(at) + 8,
                 before.begin() + static_cast<long>(at));
  return (old_entry && std::equal(lump, lump + static_cast<long>(size), old_lump)) ||
         (size >= new_lump.size() && std::equal(new_lump.begin(), new_lump.end(), lump));
}

TEST(store_steps, every_state_between_two_calls_has_a_whole_picture) {
  for (const scenario& s : scenarios) {
    const Bytes new_lump = picture_lump(s.rows, 1, 1);
    memory_wad_file wad(old_wad());
    int states = 0;
    wad.after_change = [&](const Bytes& bytes) {
      ++states;
      EXPECT_TRUE(points_at_a_whole_picture(bytes, new_lump)) << s.name << " after call " << states;
    };
    quillon::store_picture(wad, "PIC", image_of(s.rows), 0, 0);
    EXPECT_EQ(wad.bytes(), finished_wad(new_lump)) << s.name;
    // Appends: the picture, its flush, the entry, its flush; in place also the staged copy.
    EXPECT_EQ(states, new_lump.size() > 30 ? 4 : 10) << s.name;
  }
}

TEST(store_steps, a_store_failing_at_any_call_is_undone) {
  for (const scenario& s : scenarios) {
    const Bytes new_lump = picture_lump(s.rows, 1, 1);
    const int calls = new_lump.size() > 30 ? 4 : 10;
    for (int n = 1; n <= calls; ++n) {
      for (const bool partial : {false, true}) {
        memory_wad_file wad(old_wad());
        wad.fail_call(n, EIO, partial);
        // A write cut in the middle leaves its bytes torn until the undo writes over them.
        bool torn = false;
        int call = 0;
        wad.after_change = [&](const Bytes& bytes) {
          ++call;
          if (call == n && partial) {
            torn = true;
            return;
          }
          if (torn) torn = false;
          EXPECT_TRUE(points_at_a_whole_picture(bytes, new_lump))
              << s.name << " failing call " << n << (partial ? " (cut)" : "") << ", after call "
              << call;
        };
        try {
          quillon::store_picture(wad, "PIC", image_of(s.rows), 0, 0);
          ADD_FAILURE() << s.name << " call " << n << " did not fail";
        } catch (const quillon::fatal_error& failure) {
          EXPECT_EQ(failure.status(), 12);
          EXPECT_EQ(failure.message().rfind("Failed to store PIC: ", 0), 0u) << failure.message();
          EXPECT_TRUE(failure.message().ends_with(": Input/output error; the WAD is unchanged\n"))
              << failure.message();
        }
        EXPECT_EQ(wad.bytes(), old_wad()) << s.name << " failing call " << n;
      }
    }
  }
}

TEST(store_steps, an_undo_that_fails_too_is_said_plainly) {
  const Bytes new_lump = picture_lump(scenarios[0].rows, 1, 1);
  // Call 5 writes the picture into its place; its undo, writing the old bytes back, is call 6.
  memory_wad_file wad(old_wad());
  wad.fail_call(5, ENOSPC, true, {6});
  try {
    quillon::store_picture(wad, "PIC", image_of(scenarios[0].rows), 0, 0);
    FAIL() << "did not fail";
  } catch (const quillon::fatal_error& failure) {
    EXPECT_EQ(failure.status(), 12);
    EXPECT_EQ(failure.message(),
              "Failed to store PIC: writing the picture into its place: No space left on device; "
              "undoing it failed too (writing the picture into its place: No space left on "
              "device), so the WAD is not as it was\n");
  }
  // The entry still points at the staged copy of the new picture.
  EXPECT_TRUE(points_at_a_whole_picture(wad.bytes(), new_lump));
  EXPECT_NE(wad.bytes(), old_wad());
}

}  // namespace
}  // namespace qtest
