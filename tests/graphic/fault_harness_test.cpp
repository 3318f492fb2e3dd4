// SPDX-License-Identifier: GPL-2.0-or-later
// Stores that go wrong at every system call: the real binary runs under the fault injector,
// which fails the Nth write, pwrite, fsync, ftruncate or close of the WAD or its journal
// (ENOSPC, EIO, EFBIG), cuts it short, or kills the run before it or after a chosen number of
// bytes. N counts up until a run passes all of its calls. A run that failed leaves the WAD
// byte-identical and no journal; a run that succeeded leaves exactly what a run without faults
// leaves; a run that was killed is rolled back by the next run, which says so, and the WAD is
// then the old one byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures.h"
#include "wad_edit.h"

namespace qtest {
namespace {

// The old picture takes 30 bytes; the smaller one fits into its place, the larger one is
// appended.
const rows_t smaller_rows{{9, 8}, {-1, 7}};
const rows_t larger_rows{{1, 2, 3}, {4, -1, 6}, {7, 8, 9}};

struct scenario {
  const char* name;
  rows_t rows;
};
const scenario scenarios[] = {{"in_place", smaller_rows}, {"append", larger_rows}};

Bytes old_wad() { return game_wad({{"PIC", two_by_three_lump()}}).Build(); }

struct injected_run {
  run_result result;
  Bytes after;
  int matched = 0;
  bool injected = false;
  // The next run, "quillon pic" in the same directory, and what it leaves.
  run_result next;
  Bytes after_next;
  std::vector<std::string> listing_after_next;
};

injected_run run_injected(const rows_t& rows, const std::vector<std::string>& inject,
                          const std::vector<std::string>& args = {"pic", "-s", "in.ppm"}) {
  scratch_dir dir("injected");
  wadtools::WriteFileBytes(dir / "doom.wad", old_wad());
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(rows, "# 1 1\n"));
  injected_run run;
  const injected_result injected = run_quillon_injected(dir.path(), args, inject);
  run.result = injected.result;
  run.after = wadtools::ReadFileBytes(dir / "doom.wad");
  const std::string& text = injected.report;
  EXPECT_EQ(text.rfind("matched=", 0), 0u) << text;
  run.matched = std::atoi(text.c_str() + 8);
  run.injected = text.find("injected=1") != std::string::npos;
  run.next = run_quillon(dir.path(), {"pic"});
  run.after_next = wadtools::ReadFileBytes(dir / "doom.wad");
  run.listing_after_next = dir.Names();
  return run;
}

const std::string rolled_back =
    "Rolled back an unfinished change to doom.wad from doom.wad-journal\n";
const std::vector<std::string> files{"doom.wad", "in.ppm"};

bool holds_new_picture(const Bytes& wad, const Bytes& new_lump) {
  const std::size_t at = entry_at(wad, "PIC");
  const std::uint32_t offset = wadtools::GetLe32(wad, at);
  return wad.size() >= offset + new_lump.size() &&
         std::equal(new_lump.begin(), new_lump.end(), wad.begin() + offset);
}

const std::vector<std::string> counted_calls{"--calls", "write,pwrite64,fsync,ftruncate,close",
                                             "--path-contains", "doom.wad"};
const std::vector<std::string> counted_writes{"--calls", "write,pwrite64", "--path-contains",
                                              "doom.wad"};

TEST(fault_harness, every_failing_call_leaves_the_old_wad_or_the_finished_store) {
  for (const scenario& s : scenarios) {
    const Bytes new_lump = picture_lump(s.rows, 1, 1);
    const injected_run clean = run_injected(s.rows, counted_calls);
    ASSERT_EQ(clean.result.status, 0) << s.name << clean.result.err;
    ASSERT_TRUE(holds_new_picture(clean.after, new_lump)) << s.name;
    ASSERT_GT(clean.matched, 4) << s.name;
    const int writes = run_injected(s.rows, counted_writes).matched;

    for (const char* action : {"errno:ENOSPC", "errno:EIO", "errno:EFBIG", "short:1", "short:4"}) {
      const bool cut = std::string(action).starts_with("short");
      const std::vector<std::string>& calls = cut ? counted_writes : counted_calls;
      int n = 1;
      for (;; ++n) {
        std::vector<std::string> inject = calls;
        inject.insert(inject.end(), {"--nth", std::to_string(n), "--action", action});
        const injected_run run = run_injected(s.rows, inject);
        const std::string label = std::string(s.name) + " " + action + " call " + std::to_string(n);
        if (!run.injected) {
          EXPECT_EQ(run.result.status, 0) << label;
          break;
        }
        if (run.result.status == 0) {
          // A short write is continued: the store completes.
          EXPECT_EQ(run.after, clean.after) << label;
        } else if (run.result.err.find("Failed to close the WAD after storing PIC: ") == 0) {
          // The close comes after the store is on disk; it cannot be undone, and is not said to be.
          EXPECT_EQ(run.result.status, 12) << label;
          EXPECT_EQ(run.after, clean.after) << label;
        } else {
          EXPECT_EQ(run.result.status, 12) << label << run.result.err;
          EXPECT_EQ(run.result.err.substr(0, 19), "Failed to store PIC") << label;
          EXPECT_TRUE(run.result.err.ends_with("; the WAD is unchanged\n"))
              << label << run.result.err;
          EXPECT_EQ(run.after, old_wad()) << label;
        }
        EXPECT_EQ(run.next.status, 0) << label << run.next.err;
        EXPECT_EQ(run.next.err, "") << label;
        EXPECT_EQ(run.listing_after_next, files) << label;
      }
      EXPECT_EQ(n, (cut ? writes : clean.matched) + 1) << s.name << " " << action;
    }
  }
}

// Killed before any call of the store: the kill comes before the journal's removal, the commit
// point, for every call but the WAD's final close.
TEST(fault_harness, a_run_killed_at_any_call_is_rolled_back_by_the_next_run) {
  for (const scenario& s : scenarios) {
    const injected_run clean = run_injected(s.rows, counted_calls);
    bool written_into = false;
    for (int n = 1;; ++n) {
      std::vector<std::string> inject = counted_calls;
      inject.insert(inject.end(), {"--nth", std::to_string(n), "--action", "kill"});
      const injected_run run = run_injected(s.rows, inject);
      if (!run.injected) break;
      const std::string label = std::string(s.name) + " killed before call " + std::to_string(n);
      EXPECT_EQ(run.result.status, 128 + 9) << label;
      EXPECT_EQ(run.next.status, 0) << label << run.next.err;
      EXPECT_EQ(run.listing_after_next, files) << label;
      if (n == clean.matched) {
        EXPECT_EQ(run.after_next, clean.after) << label;
        EXPECT_EQ(run.next.err, "") << label;
        continue;
      }
      EXPECT_EQ(run.after_next, old_wad()) << label;
      // A WAD already written into had a whole journal beside it, which the next run names.
      if (run.after != old_wad()) {
        written_into = true;
        EXPECT_EQ(run.next.err, rolled_back) << label;
      }
      EXPECT_TRUE(run.next.err.empty() || run.next.err == rolled_back) << label << run.next.err;
    }
    EXPECT_TRUE(written_into) << s.name;
  }
}

// A kill part-way through a write leaves that write cut at the chosen byte: inside the
// journal's write and inside the WAD's writes.
TEST(fault_harness, a_run_killed_part_way_through_a_write_is_rolled_back_by_the_next_run) {
  for (const scenario& s : scenarios) {
    // Every fifth byte of the writes, the last one too: until a run is no longer killed.
    bool saw_rollback = false;
    for (std::size_t b = 1;; b += 5) {
      std::vector<std::string> inject{"--calls",  "write,pwrite64", "--path-contains",
                                      "doom.wad", "--kill-at-byte", std::to_string(b)};
      const injected_run run = run_injected(s.rows, inject);
      if (!run.injected) break;
      const std::string label = std::string(s.name) + " killed at byte " + std::to_string(b);
      EXPECT_EQ(run.result.status, 128 + 9) << label;
      EXPECT_EQ(run.next.status, 0) << label << run.next.err;
      EXPECT_EQ(run.after_next, old_wad()) << label;
      EXPECT_EQ(run.listing_after_next, files) << label;
      saw_rollback |= run.next.err == rolled_back;
    }
    EXPECT_TRUE(saw_rollback) << s.name;
  }
}

// The final close of the WAD and the flush of the report: a failure gets a message and status 12.
TEST(fault_harness, failed_close_and_report_are_reported) {
  const std::vector<std::string> close_wad{"--calls", "close", "--path-contains", "doom.wad",
                                           "--nth",   "1",     "--action",        "errno:EIO"};
  const injected_run extract = run_injected(smaller_rows, close_wad, {"help1", "-e", "h.ppm"});
  EXPECT_TRUE(extract.injected);
  EXPECT_EQ(extract.result.status, 12);
  EXPECT_EQ(extract.result.err, "Failed to close the WAD: Input/output error\n");
  EXPECT_EQ(extract.after, old_wad());

  // A store closes its journal first: the WAD's close is its last.
  const int closes =
      run_injected(larger_rows, {"--calls", "close", "--path-contains", "doom.wad"}).matched;
  const injected_run store =
      run_injected(larger_rows, {"--calls", "close", "--path-contains", "doom.wad", "--nth",
                                 std::to_string(closes), "--action", "errno:EIO"});
  EXPECT_EQ(store.result.status, 12);
  EXPECT_EQ(store.result.err, "Failed to close the WAD after storing PIC: Input/output error\n");

  // The report goes to standard output, which run_quillon captures in a file named "out".
  const injected_run report = run_injected(
      smaller_rows,
      {"--calls", "write", "--path-contains", "/out", "--nth", "1", "--action", "errno:ENOSPC"},
      {"help1", "-v"});
  EXPECT_TRUE(report.injected);
  EXPECT_EQ(report.result.status, 12);
  EXPECT_EQ(report.result.err, "Failed to write the report: No space left on device\n");
}

}  // namespace
}  // namespace qtest
