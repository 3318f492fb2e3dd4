// SPDX-License-Identifier: GPL-2.0-or-later
// Stores that go wrong at every system call: the real binary runs under the fault injector,
// which fails the Nth write, pwrite, fsync, ftruncate or close of the WAD (ENOSPC, EIO, EFBIG),
// cuts it short, or kills the run before it or after a chosen number of bytes. N counts up until
// a run passes all of its calls. After every run the picture's directory entry points at a whole
// picture, the old one or the new one; a run that failed leaves the WAD byte-identical, and a run
// that succeeded leaves exactly what a run without faults leaves.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures.h"
#include "wad_edit.h"
#include "whole_file.h"

namespace qtest {

using testing_support::ReadText;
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
};

injected_run run_injected(const rows_t& rows, const std::vector<std::string>& inject,
                          const std::vector<std::string>& args = {"pic", "-s", "in.ppm"}) {
  scratch_dir dir("injected");
  scratch_dir report_dir("report");
  wadtools::WriteFileBytes(dir / "doom.wad", old_wad());
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(rows, "# 1 1\n"));
  run_options options;
  options.wrapper = {FAULT_INJECT_PATH, "--report", (report_dir / "report").string()};
  options.wrapper.insert(options.wrapper.end(), inject.begin(), inject.end());
  options.wrapper.push_back("--");
  injected_run run;
  run.result = run_quillon(dir.path(), args, options);
  run.after = wadtools::ReadFileBytes(dir / "doom.wad");
  const std::string text = ReadText(report_dir / "report");
  EXPECT_EQ(text.rfind("matched=", 0), 0u) << text;
  run.matched = std::atoi(text.c_str() + 8);
  run.injected = text.find("injected=1") != std::string::npos;
  return run;
}

enum class picture_state { old_picture, new_picture, broken };

// What the entry of PIC points at: the old lump whole, the new picture whole, or neither.
picture_state state_of(const Bytes& wad, const Bytes& new_lump) {
  const Bytes before = old_wad();
  const std::size_t at = entry_at(before, "PIC");
  if (wad.size() < before.size()) return picture_state::broken;
  const std::uint32_t offset = wadtools::GetLe32(wad, at);
  const std::uint32_t size = wadtools::GetLe32(wad, at + 4);
  if (std::uint64_t{offset} + size > wad.size()) return picture_state::broken;
  const Bytes lump(wad.begin() + offset, wad.begin() + offset + size);
  const Bytes old_lump(
      before.begin() + wadtools::GetLe32(before, at),
      before.begin() + wadtools::GetLe32(before, at) + wadtools::GetLe32(before, at + 4));
  if (Bytes(wad.begin() + static_cast<long>(at), wad.begin() + static_cast<long>(at) + 16) ==
          Bytes(before.begin() + static_cast<long>(at),
                before.begin() + static_cast<long>(at) + 16) &&
      lump == old_lump) {
    // The entry is unchanged; for a store in place its space may hold the new picture by now.
    return picture_state::old_picture;
  }
  if (size >= new_lump.size() && std::equal(new_lump.begin(), new_lump.end(), lump.begin())) {
    return picture_state::new_picture;
  }
  return picture_state::broken;
}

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
      }
      EXPECT_EQ(n, (cut ? writes : clean.matched) + 1) << s.name << " " << action;
    }
  }
}

TEST(fault_harness, a_run_killed_at_any_call_leaves_a_whole_picture) {
  for (const scenario& s : scenarios) {
    const Bytes new_lump = picture_lump(s.rows, 1, 1);
    for (int n = 1;; ++n) {
      std::vector<std::string> inject = counted_calls;
      inject.insert(inject.end(), {"--nth", std::to_string(n), "--action", "kill"});
      const injected_run run = run_injected(s.rows, inject);
      if (!run.injected) break;
      const std::string label = std::string(s.name) + " killed before call " + std::to_string(n);
      EXPECT_EQ(run.result.status, 128 + 9) << label;
      EXPECT_NE(state_of(run.after, new_lump), picture_state::broken) << label;
      // Nothing but the lump's space, its entry and the bytes behind the old end ever change.
      const Bytes before = old_wad();
      const std::size_t at = entry_at(before, "PIC");
      const std::size_t space = wadtools::GetLe32(before, at);
      for (std::size_t i = 0; i < before.size(); ++i) {
        const bool may_change = (i >= at && i < at + 8) || (i >= space && i < space + 30);
        if (!may_change && run.after[i] != before[i]) {
          ADD_FAILURE() << label << ": byte " << i << " changed";
          break;
        }
      }
    }
  }
}

// A kill part-way through a write leaves that write cut at the chosen byte. The bytes are chosen
// inside the pictures' writes and at their ends; a write of the 16-byte entry is not cut, since
// a kill cannot tear a single small write (a short one is continued, which short:K covers).
TEST(fault_harness, a_run_killed_part_way_through_a_picture_leaves_a_whole_picture) {
  for (const scenario& s : scenarios) {
    const Bytes new_lump = picture_lump(s.rows, 1, 1);
    const std::size_t n = new_lump.size();
    std::vector<std::size_t> bytes{1, n / 2, n - 1, n};
    if (std::string(s.name) == "in_place") {
      for (const std::size_t b : {n + 16 + 1, n + 16 + n / 2, n + 16 + n - 1, 2 * n + 16}) {
        bytes.push_back(b);
      }
    }
    for (const std::size_t b : bytes) {
      std::vector<std::string> inject{"--calls",  "write,pwrite64", "--path-contains",
                                      "doom.wad", "--kill-at-byte", std::to_string(b)};
      const injected_run run = run_injected(s.rows, inject);
      const std::string label = std::string(s.name) + " killed at byte " + std::to_string(b);
      EXPECT_TRUE(run.injected) << label;
      EXPECT_EQ(run.result.status, 128 + 9) << label;
      EXPECT_NE(state_of(run.after, new_lump), picture_state::broken) << label;
    }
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

  const injected_run store = run_injected(larger_rows, close_wad);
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
