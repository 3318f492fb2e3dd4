// SPDX-License-Identifier: GPL-2.0-or-later
// QUILLON under power cuts: real runs of the binary, recorded by the fault injector, and every
// state that a power cut can leave the WAD's directory in (crash_states.h: unsynced writes lost,
// writes torn at sectors, names undone until their directory is synced), each handed to the
// next run of quillon, which recovers it. After that run every entry points at a whole old or
// new picture, the WAD's length is the old or the new one, and the WAD is the old one or, once
// the store returned, the new one, byte for byte. For appends and stores in place, with the
// entry across a sector boundary among them; for runs killed at each of their calls too; and
// for an extraction, whose file is absent or whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "crash_states.h"
#include "fixtures.h"
#include "wad_edit.h"

namespace qtest {
namespace {

const rows_t smaller_rows{{9, 8}, {-1, 7}};
const rows_t larger_rows{{1, 2, 3}, {4, -1, 6}, {7, 8, 9}};
const std::string rolled_back =
    "Rolled back an unfinished change to doom.wad from doom.wad-journal\n";

// A game WAD with PIC holding `old_lump`; with `entry_across_sector`, a filler lump moves the
// directory so that PIC's entry has its offset in one 512-byte sector and its size in the next.
Bytes wad_with(const Bytes& old_lump, bool entry_across_sector) {
  const auto build = [&](std::size_t fill) {
    return game_wad({{"PIC", old_lump}, {"FILL", Bytes(fill, 0x33)}}).Build();
  };
  if (!entry_across_sector) return build(1);
  const std::size_t at = entry_at(build(0), "PIC");
  const Bytes wad = build((512 + 508 - at % 512) % 512);
  EXPECT_EQ(entry_at(wad, "PIC") % 512, 508u);
  return wad;
}

struct lump_place {
  std::uint64_t offset;
  std::uint64_t size;
};

std::vector<lump_place> directory_of(const Bytes& wad) {
  std::vector<lump_place> places;
  const std::uint64_t count = wadtools::GetLe32(wad, 4);
  const std::uint64_t at = wadtools::GetLe32(wad, 8);
  for (std::uint64_t i = 0; i < count && at + 16 * (i + 1) <= wad.size(); ++i) {
    places.push_back(
        {wadtools::GetLe32(wad, at + 16 * i), wadtools::GetLe32(wad, at + 16 * i + 4)});
  }
  return places;
}

// "" when every entry of `now` points at its old lump whole, or, for PIC's, at the new picture
// whole.
std::string whole_pictures(const Bytes& now, const Bytes& old, const Bytes& new_lump) {
  const std::vector<lump_place> before = directory_of(old);
  const std::vector<lump_place> after = directory_of(now);
  if (after.size() != before.size()) return "the directory lost entries";
  const std::size_t pic = (entry_at(old, "PIC") - wadtools::GetLe32(old, 8)) / 16;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const lump_place p = after[i];
    if (p.offset + p.size > now.size()) return "entry " + std::to_string(i) + " runs past the end";
    const auto lump = now.begin() + static_cast<long>(p.offset);
    const bool old_whole = p.offset == before[i].offset && p.size == before[i].size &&
                           std::equal(lump, lump + static_cast<long>(p.size),
                                      old.begin() + static_cast<long>(p.offset));
    const bool new_whole =
        i == pic && p.size >= new_lump.size() && std::equal(new_lump.begin(), new_lump.end(), lump);
    if (!old_whole && !new_whole)
      return "entry " + std::to_string(i) + " points at no whole picture";
  }
  return "";
}

struct store_case {
  const char* name;
  Bytes old_lump;
  rows_t rows;
  bool entry_across_sector;
};

std::vector<store_case> store_cases() {
  return {
      {"append", two_by_three_lump(), larger_rows, false},
      {"in_place", two_by_three_lump(), smaller_rows, false},
      {"in_place_over_many_sectors", picture_lump(full_screen(0), 160, 0), full_screen(5), false},
      {"append_entry_across_a_sector", two_by_three_lump(), larger_rows, true},
      {"in_place_entry_across_a_sector", two_by_three_lump(), smaller_rows, true},
  };
}

// The next run on the state, and what it leaves. `finished` is the WAD the store leaves; with
// `must_be_old`, the run was killed before its commit point and the old WAD must come back.
crash_states::checker next_run_recovers(const Bytes& old, const Bytes& finished,
                                        const Bytes& new_lump, bool must_be_old) {
  return [=](const crash_states::state& s) -> std::string {
    const run_result next = run_quillon(s.dir, {"pic"});
    if (next.status != 0)
      return "the next run ended with " + std::to_string(next.status) + ": " + next.err;
    if (!next.err.empty() && next.err != rolled_back) return "the next run said: " + next.err;
    if (std::filesystem::exists(s.dir / "doom.wad-journal")) return "the journal is left";
    const Bytes now = wadtools::ReadFileBytes(s.dir / "doom.wad");
    if (now.size() != old.size() && now.size() != finished.size()) {
      return "the WAD's length is " + std::to_string(now.size());
    }
    if (const std::string problem = whole_pictures(now, old, new_lump); !problem.empty()) {
      return problem;
    }
    if (now == finished && !must_be_old) return "";
    if (s.at_end && !must_be_old) return "the store returned, but is lost";
    if (now == old) return "";
    return "the WAD is neither the old one nor the new one";
  };
}

void expect_no_violations(const crash_states::result& found, const crash_states::recording& run,
                          const std::string& label) {
  EXPECT_GT(found.states, 1u) << label;
  EXPECT_TRUE(found.violations.empty())
      << label << ": " << found.violations.size() << " violations of " << found.states
      << "; first: " << found.violations[0].state << ": " << found.violations[0].problem << "\n"
      << crash_states::describe(run.operations);
}

TEST(crash_state, every_power_cut_during_a_store_leaves_the_old_or_the_new_picture) {
  for (const store_case& c : store_cases()) {
    scratch_dir dir("crash_store");
    scratch_dir input("crash_input");
    const Bytes old = wad_with(c.old_lump, c.entry_across_sector);
    wadtools::WriteFileBytes(dir / "doom.wad", old);
    wadtools::WriteFileBytes(input / "in.ppm", ppm_of(c.rows, "# 1 1\n"));
    const crash_states::recording run = crash_states::record(
        dir.path(), {quillon_path(), "pic", "-s", (input / "in.ppm").string()});
    ASSERT_EQ(run.status, 0) << c.name << run.err;
    const Bytes finished = wadtools::ReadFileBytes(dir / "doom.wad");
    ASSERT_NE(finished, old) << c.name;
    const Bytes new_lump = picture_lump(c.rows, 1, 1);
    expect_no_violations(crash_states::explore(run.initial, run.operations,
                                               next_run_recovers(old, finished, new_lump, false)),
                         run, c.name);
  }
}

// Killed before each of its calls on the WAD or its journal, and then the power cut as well.
TEST(crash_state, a_store_killed_at_any_call_and_then_cut_off_comes_back_old) {
  for (const store_case& c : store_cases()) {
    scratch_dir input("crash_input");
    wadtools::WriteFileBytes(input / "in.ppm", ppm_of(c.rows, "# 1 1\n"));
    const Bytes old = wad_with(c.old_lump, c.entry_across_sector);
    const Bytes new_lump = picture_lump(c.rows, 1, 1);
    for (int n = 1;; ++n) {
      scratch_dir dir("crash_killed");
      wadtools::WriteFileBytes(dir / "doom.wad", old);
      const crash_states::recording run = crash_states::record(
          dir.path(), {quillon_path(), "pic", "-s", (input / "in.ppm").string()},
          {"--calls", "write,pwrite64,fsync,ftruncate,close", "--path-contains", "doom.wad",
           "--nth", std::to_string(n), "--action", "kill"});
      if (run.status == 0) break;
      const std::string label = std::string(c.name) + " killed before call " + std::to_string(n);
      ASSERT_EQ(run.status, 128 + 9) << label << run.err;
      // The WAD the store would have left, for the kill at its last call, the WAD's close.
      scratch_dir clean("crash_clean");
      wadtools::WriteFileBytes(clean / "doom.wad", old);
      ASSERT_EQ(run_quillon(clean.path(), {"pic", "-s", (input / "in.ppm").string()}).status, 0);
      const Bytes finished = wadtools::ReadFileBytes(clean / "doom.wad");
      const bool closing = std::any_of(run.operations.begin(), run.operations.end(),
                                       [](const crash_states::operation& o) {
                                         return o.what == crash_states::operation::kind::unlink;
                                       });
      expect_no_violations(
          crash_states::explore(run.initial, run.operations,
                                next_run_recovers(old, finished, new_lump, !closing)),
          run, label);
    }
  }
}

TEST(crash_state, every_power_cut_during_an_extraction_leaves_no_file_or_the_whole_file) {
  for (const std::string name : {"h.ppm", "h.png"}) {
    scratch_dir dir("crash_extract");
    const Bytes wad = wad_with(picture_lump(full_screen(3), 160, 0), false);
    wadtools::WriteFileBytes(dir / "doom.wad", wad);
    const crash_states::recording run =
        crash_states::record(dir.path(), {quillon_path(), "pic", "-e", name});
    ASSERT_EQ(run.status, 0) << name << run.err;
    const Bytes whole = wadtools::ReadFileBytes(dir / name);
    const crash_states::result found = crash_states::explore(
        run.initial, run.operations, [&](const crash_states::state& s) -> std::string {
          if (s.files.at("doom.wad") != wad) return "the WAD changed";
          const auto file = s.files.find(name);
          if (file == s.files.end()) {
            if (s.at_end) return "the extraction returned, but its file is lost";
            // The same extraction run again then succeeds.
            const run_result again = run_quillon(s.dir, {"pic", "-e", name});
            if (again.status != 0) return "the next extraction failed: " + again.err;
            std::filesystem::remove(s.dir / name);
            return "";
          }
          return file->second == whole ? "" : "the name holds a part of the file";
        });
    expect_no_violations(found, run, name);
  }
}

}  // namespace
}  // namespace qtest
