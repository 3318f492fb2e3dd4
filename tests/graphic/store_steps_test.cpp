// SPDX-License-Identifier: GPL-2.0-or-later
// A whole store in process, on a WAD and its journal held in memory, at every call of its
// transaction: a power cut there, and the recovery that the next run makes (itself cut off and
// run again), leaves the old WAD byte for byte; a store whose Nth call
// fails is rolled back to the old bytes, and when the rollback fails too, the message says so
// and the next run's recovery brings the old WAD back. The calls themselves show what a store
// costs: an in-place store writes only the lump's differing bytes and never changes the WAD's
// length.
#include <gtest/gtest.h>

#include <cerrno>

#include "failure.h"
#include "fixtures.h"
#include "memory_wad.h"
#include "store.h"
#include "wad_edit.h"

namespace qtest {
namespace {

using call = wad_journal::memory_storage::call;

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

std::size_t calls_of_a_store(const scenario& s) {
  memory_wad_file wad(old_wad());
  quillon::store_picture(wad, "PIC", image_of(s.rows), 0, 0);
  return wad.store.calls().size();
}

// The next run's recovery, cut off at each of its calls and run again, and the WAD it leaves.
Bytes recovered(const wad_journal::memory_storage& cut_off, const std::string& label) {
  for (std::size_t n = 1;; ++n) {
    wad_journal::memory_storage again = cut_off;
    again.clear_calls();
    again.cut_power_at(n);
    try {
      EXPECT_TRUE(wad_journal::recover(again).ok()) << label;
    } catch (const wad_journal::memory_storage::power_cut&) {
      again.clear_calls();
      EXPECT_TRUE(wad_journal::recover(again).ok()) << label << ", recovery cut at " << n;
      EXPECT_FALSE(again.journal) << label;
      continue;
    }
    EXPECT_FALSE(again.journal) << label;
    return again.wad;
  }
}

// Every call of a store comes before its commit point, the journal's removal: a power cut at
// any of them, a write or the journal's own write cut part-way among them, is rolled back.
TEST(store_steps, a_power_cut_at_any_call_then_the_recovery_leaves_the_old_wad) {
  for (const scenario& s : scenarios) {
    const std::size_t calls = calls_of_a_store(s);
    for (std::size_t n = 1; n <= calls; ++n) {
      for (const std::size_t bytes_in : {std::size_t{0}, std::size_t{7}}) {
        const std::string label = std::string(s.name) + " cut at call " + std::to_string(n) +
                                  " after " + std::to_string(bytes_in) + " bytes";
        memory_wad_file wad(old_wad());
        wad.store.cut_power_at(n, bytes_in);
        EXPECT_THROW(quillon::store_picture(wad, "PIC", image_of(s.rows), 0, 0),
                     wad_journal::memory_storage::power_cut)
            << label;
        EXPECT_EQ(recovered(wad.store, label), old_wad()) << label;
      }
    }
  }
}

TEST(store_steps, a_store_failing_at_any_call_is_rolled_back) {
  for (const scenario& s : scenarios) {
    const std::size_t calls = calls_of_a_store(s);
    for (std::size_t n = 1; n <= calls; ++n) {
      for (const bool takes_effect : {false, true}) {
        const std::string label = std::string(s.name) + " failing call " + std::to_string(n) +
                                  (takes_effect ? " after its effect" : "");
        memory_wad_file wad(old_wad());
        if (takes_effect) {
          wad.store.fail_after_at(n, EIO);
        } else {
          wad.store.fail_at(n, EIO);
        }
        try {
          quillon::store_picture(wad, "PIC", image_of(s.rows), 0, 0);
          // A read of the WAD's bytes that fails after its effect read them all the same.
          EXPECT_TRUE(takes_effect) << label << " did not fail";
          EXPECT_EQ(wad.bytes(), finished_wad(picture_lump(s.rows, 1, 1))) << label;
          continue;
        } catch (const quillon::fatal_error& failure) {
          EXPECT_EQ(failure.status(), 12) << label;
          EXPECT_EQ(failure.message().rfind("Failed to store PIC: ", 0), 0u) << failure.message();
          EXPECT_TRUE(failure.message().ends_with(": Input/output error; the WAD is unchanged\n"))
              << label << ": " << failure.message();
        }
        EXPECT_EQ(wad.bytes(), old_wad()) << label;
        EXPECT_FALSE(wad.store.journal) << label;
      }
    }
  }
}

TEST(store_steps, a_rollback_that_fails_too_is_said_plainly_and_the_next_run_recovers) {
  // An in-place store: the journal, then the WAD's write puts its bytes in and fails, and every
  // later call fails without effect, the rollback's among them.
  const scenario& s = scenarios[0];
  memory_wad_file wad(old_wad());
  quillon::store_picture(wad, "PIC", image_of(s.rows), 0, 0);
  std::size_t write = 0;
  for (std::size_t i = 0; i < wad.store.calls().size(); ++i) {
    if (wad.store.calls()[i].what == call::write) write = i + 1;
  }
  ASSERT_NE(write, 0u);

  memory_wad_file failing(old_wad());
  failing.store.fail_after_at(write, ENOSPC);
  for (std::size_t n = write + 1; n < write + 20; ++n) failing.store.fail_at(n, ENOSPC);
  try {
    quillon::store_picture(failing, "PIC", image_of(s.rows), 0, 0);
    FAIL() << "did not fail";
  } catch (const quillon::fatal_error& failure) {
    EXPECT_EQ(failure.status(), 12);
    EXPECT_EQ(failure.message(),
              "Failed to store PIC: writing the WAD: No space left on device; rolling it back "
              "failed too, so the WAD is not as it was until the next run rolls it back from "
              "its journal\n");
  }
  EXPECT_NE(failing.bytes(), old_wad());
  ASSERT_TRUE(failing.store.journal);
  EXPECT_EQ(recovered(failing.store, "after the failed rollback"), old_wad());
}

TEST(store_steps, an_in_place_store_writes_only_the_lumps_changed_bytes_and_keeps_the_length) {
  for (const scenario& s : scenarios) {
    const Bytes lump = picture_lump(s.rows, 1, 1);
    const Bytes before = old_wad();
    const std::size_t at = entry_at(before, "PIC");
    const std::uint64_t space = wadtools::GetLe32(before, at);
    memory_wad_file wad(before);
    quillon::store_picture(wad, "PIC", image_of(s.rows), 0, 0);
    const bool in_place = lump.size() <= 30;
    std::uint64_t written = 0;
    for (const auto& record : wad.store.calls()) {
      EXPECT_NE(record.what, call::truncate) << s.name;
      if (record.what != call::write) continue;
      written += record.size;
      const bool in_lump = record.offset >= space && record.offset + record.size <= space + 30;
      const bool entry = record.offset >= at && record.offset + record.size <= at + 8;
      const bool appended = record.offset >= before.size();
      EXPECT_TRUE(in_place ? in_lump : entry || appended)
          << s.name << ": a write of " << record.size << " bytes at " << record.offset;
    }
    // Only the bytes that differ are written: never more than the picture and its entry.
    EXPECT_LE(written, lump.size() + (in_place ? 0 : 8)) << s.name;
    EXPECT_EQ(wad.bytes(), finished_wad(lump)) << s.name;
    ASSERT_EQ(wad.store.journals_written.size(), 1u) << s.name;
  }
}

}  // namespace
}  // namespace qtest
