// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD as a run that was cut off leaves it, with its journal beside it: every run of
// quillon rolls it back before it reads or writes anything, says so in one line on standard
// error, and then does its own work on the old WAD; a journal cut off while it was written is
// removed without a word; a rollback that fails stops the run and keeps the journal for the
// next one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fixtures.h"
#include "journal_format.h"
#include "wad_edit.h"

namespace qtest {
namespace {

const std::vector<std::vector<int>> smaller_rows{{9, 8}, {-1, 7}};
const std::string rolled_back =
    "Rolled back an unfinished change to doom.wad from doom.wad-journal\n";

Bytes old_wad() { return game_wad({{"PIC", two_by_three_lump()}}).Build(); }

// An append cut off after its entry was rewritten and part of the picture written: the entry
// points past the end of the file. The journal holds the entry's old bytes and the old length.
void leave_a_cut_off_append(const scratch_dir& dir) {
  const Bytes before = old_wad();
  const std::size_t at = entry_at(before, "PIC");
  Bytes torn = before;
  wadtools::PutLe32(torn, at, static_cast<std::uint32_t>(before.size()));
  wadtools::PutLe32(torn, at + 4, 60);
  torn.insert(torn.end(), 20, 0x5A);
  wadtools::WriteFileBytes(dir / "doom.wad", torn);
  const wad_journal::journal_contents journal{
      before.size(),
      {{at, Bytes(before.begin() + static_cast<long>(at),
                  before.begin() + static_cast<long>(at) + 8)}}};
  wadtools::WriteFileBytes(dir / "doom.wad-journal", wad_journal::encode_journal(journal));
}

// The same run on the old WAD without a journal: what the run after the rollback must match.
struct clean_run {
  run_result result;
  Bytes wad;
  Bytes extracted;
};
clean_run run_on_the_old_wad(const std::vector<std::string>& args) {
  scratch_dir dir("clean");
  wadtools::WriteFileBytes(dir / "doom.wad", old_wad());
  wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(smaller_rows, "# 1 1\n"));
  clean_run clean;
  clean.result = run_quillon(dir.path(), args);
  clean.wad = wadtools::ReadFileBytes(dir / "doom.wad");
  if (std::filesystem::exists(dir / "h.ppm"))
    clean.extracted = wadtools::ReadFileBytes(dir / "h.ppm");
  return clean;
}

TEST(recovery, every_run_rolls_a_journal_back_first_and_says_so) {
  const std::vector<std::string> runs[] = {
      {"pic"}, {"pic", "-v"}, {"pic", "-e", "h.ppm"}, {"pic", "-s", "in.ppm", "-v"}};
  for (const auto& args : runs) {
    const std::string label = args.size() > 1 ? args[1] : "name alone";
    scratch_dir dir("recovery");
    leave_a_cut_off_append(dir);
    wadtools::WriteFileBytes(dir / "in.ppm", ppm_of(smaller_rows, "# 1 1\n"));
    const run_result result = run_quillon(dir.path(), args);
    const clean_run clean = run_on_the_old_wad(args);
    ASSERT_EQ(clean.result.status, 0) << label << clean.result.err;
    EXPECT_EQ(result.status, 0) << label << result.err;
    EXPECT_EQ(result.err, rolled_back) << label;
    EXPECT_EQ(result.out, clean.result.out) << label;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), clean.wad) << label;
    if (!clean.extracted.empty()) {
      EXPECT_EQ(wadtools::ReadFileBytes(dir / "h.ppm"), clean.extracted) << label;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "doom.wad-journal")) << label;
  }
}

TEST(recovery, a_journal_cut_off_while_it_was_written_is_removed_without_a_word) {
  const Bytes before = old_wad();
  const Bytes whole = wad_journal::encode_journal({before.size(), {{40, Bytes(8, 1)}}});
  for (const std::size_t kept : {std::size_t{0}, std::size_t{5}, whole.size() - 1}) {
    scratch_dir dir("incomplete");
    wadtools::WriteFileBytes(dir / "doom.wad", before);
    wadtools::WriteFileBytes(dir / "doom.wad-journal",
                             Bytes(whole.begin(), whole.begin() + static_cast<long>(kept)));
    const run_result result = run_quillon(dir.path(), {"pic", "-v"});
    EXPECT_EQ(result.status, 0) << kept << result.err;
    EXPECT_EQ(result.err, "") << kept;
    EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), before) << kept;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"doom.wad"}) << kept;
  }
}

TEST(recovery, a_rollback_that_fails_stops_the_run_and_keeps_the_journal) {
  scratch_dir dir("failed_rollback");
  leave_a_cut_off_append(dir);
  const Bytes torn = wadtools::ReadFileBytes(dir / "doom.wad");
  const Bytes journal = wadtools::ReadFileBytes(dir / "doom.wad-journal");
  run_options options;
  options.wrapper = {FAULT_INJECT_PATH, "--calls", "pwrite64", "--path-contains", "doom.wad",
                     "--nth",           "1",       "--action", "errno:EIO",       "--"};
  const run_result result = run_quillon(dir.path(), {"pic", "-e", "h.ppm"}, options);
  EXPECT_EQ(result.status, 12);
  EXPECT_EQ(result.err,
            "Failed to roll back doom.wad from doom.wad-journal: writing the WAD: Input/output "
            "error\n");
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), torn);
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad-journal"), journal);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doom.wad", "doom.wad-journal"}));

  const run_result next = run_quillon(dir.path(), {"pic"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, rolled_back);
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), old_wad());
}

}  // namespace
}  // namespace qtest
