// SPDX-License-Identifier: GPL-2.0-or-later
// The journal under power cuts: journal_edit's commits, recorded and replayed through every
// state the crash-state explorer's disk model allows, then recovered as the next open does.
// Every state recovers to the whole old WAD or the whole new one, and to the new one once the
// commit returned. The same check catches an in-place write made without the journal. And a
// kill at each call of a commit, then the next open's recovery.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "byte_pattern.h"
#include "crash_states.h"
#include "posix_storage.h"
#include "temp_dir.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
using journal_test::bytes;
using journal_test::pattern;
using testing_support::TempDir;

std::string hex(const bytes& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : data) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The next open's recovery on the state's WAD, then: the old WAD or the new one, no journal.
crash_states::checker recovers_to_old_or_new(const bytes& old_wad, const bytes& new_wad) {
  return [=](const crash_states::state& s) -> std::string {
    const fs::path wad = s.dir / "doom.wad";
    const int fd = ::open(wad.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "doom.wad is missing";
    wad_journal::posix_storage storage(fd, wad.string());
    const wad_journal::recover_result recovered = wad_journal::recover(storage);
    ::close(fd);
    if (!recovered.ok()) return "recovery failed: " + std::to_string(recovered.error);
    if (fs::exists(s.dir / "doom.wad-journal")) return "a journal is left after recovery";
    const bytes now = ReadBytes(wad);
    if (now == new_wad) return "";
    if (s.at_end) return "the committed change is lost";
    if (now == old_wad) return "";
    return "the WAD is neither old nor new (" + std::to_string(now.size()) + " bytes)";
  };
}

struct Case {
  const char* name;
  std::vector<std::pair<std::uint64_t, bytes>> writes;
  std::optional<std::uint64_t> length;
};

TEST(JournalCrash, EveryPowerCutRecoversToTheOldOrTheNewWad) {
  const bytes old_wad = pattern(6000);
  bytes entry(old_wad.begin() + 1016, old_wad.begin() + 1032);  // crosses the sector at 1024
  entry[0] ^= 0xFF;
  entry[12] ^= 0x01;
  const std::vector<Case> cases = {
      {"an entry across a sector boundary", {{1016, entry}}, {}},
      {"a picture over several sectors in place", {{100, bytes(2000, 0x5A)}}, {}},
      {"an append and its entry", {{6000, bytes(1500, 0xC3)}, {1016, entry}}, {}},
      {"a cut back", {}, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.path() / "doom.wad", old_wad);
    std::vector<std::string> argv = {JOURNAL_EDIT_PATH, "doom.wad"};
    bytes new_wad = old_wad;
    for (const auto& [offset, data] : c.writes) {
      argv.push_back(std::to_string(offset) + ":" + hex(data));
      if (new_wad.size() < offset + data.size()) new_wad.resize(offset + data.size());
      std::copy(data.begin(), data.end(), new_wad.begin() + static_cast<long>(offset));
    }
    if (c.length) {
      argv.push_back("length:" + std::to_string(*c.length));
      new_wad.resize(*c.length);
    }
    const crash_states::recording run = crash_states::record(dir.path(), argv);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(ReadBytes(dir.path() / "doom.wad"), new_wad);

    const crash_states::result found = crash_states::explore(
        run.initial, run.operations, recovers_to_old_or_new(old_wad, new_wad));
    EXPECT_TRUE(found.violations.empty())
        << found.violations.size() << " violations, the first: " << found.violations[0].state
        << ": " << found.violations[0].problem << "\n"
        << crash_states::describe(run.operations);
    // Before the journal's fsync, its directory's, the WAD's, the directory's after the
    // removal, and after the last call.
    EXPECT_EQ(found.crash_points, 5u);
    EXPECT_GT(found.states, 10u);
  }
}

// A kill at each call of a commit on the WAD, its journal or their directory (each open, write,
// fsync, close, truncate, in turn), then the next open's recovery: the WAD is the old one when
// the kill came before the journal's removal, the commit point, and the new one after it.
TEST(JournalKill, KillAtEveryCallThenRecoveryLeavesTheOldOrTheCommittedWad) {
  const bytes old_wad = pattern(3000);
  const std::string change = "1016:" + hex(bytes(16, 0xA5));
  bytes new_wad = old_wad;
  std::fill(new_wad.begin() + 1016, new_wad.begin() + 1032, 0xA5);
  new_wad.resize(2500);
  TempDir dir, reports;
  const fs::path report = reports.path() / "report.txt";
  const std::string inside = fs::canonical(dir.path()).string();  // the directory and its files
  const fs::path wad = inside + "/doom.wad", journal = inside + "/doom.wad-journal";
  std::size_t n = 1, rolled_back = 0, committed = 0;  // kills before and after the removal
  for (;; ++n) {
    SCOPED_TRACE("kill at call " + std::to_string(n));
    WriteBytes(wad, old_wad);
    const crash_states::recording run = crash_states::record(
        dir.path(), {JOURNAL_EDIT_PATH, wad.string(), change, "length:2500"},
        {"--calls", "openat,pwrite64,fsync,close,ftruncate", "--path-contains", inside, "--nth",
         std::to_string(n), "--action", "kill", "--report", report.string()});
    const bytes said = ReadBytes(report);
    if (std::string(said.begin(), said.end()).find("injected=1") == std::string::npos) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(ReadBytes(wad), new_wad);
      break;
    }
    EXPECT_EQ(run.status, 128 + SIGKILL);
    // The run's log tells whether the journal's removal, the commit point, had been made.
    bool removed = false;
    for (const crash_states::operation& op : run.operations)
      removed |= op.what == crash_states::operation::kind::unlink && op.name == "doom.wad-journal";
    const crash_states::recording recovery =
        crash_states::record(dir.path(), {JOURNAL_EDIT_PATH, wad.string(), "recover"});
    EXPECT_EQ(recovery.status, 0) << recovery.err;
    EXPECT_EQ(ReadBytes(wad), removed ? new_wad : old_wad) << recovery.out;
    EXPECT_FALSE(fs::exists(journal));
    ++(removed ? committed : rolled_back);
  }
  // Before the removal: the opens of the WAD, of the journal (to look for one, to create it)
  // and of the directory, the journal's write, fsync and close, the directory's fsync and
  // close, the WAD's write, truncate and fsync. After it: the directory's open, fsync and
  // close, and the WAD's close.
  EXPECT_EQ(rolled_back, 12u);
  EXPECT_EQ(committed, 4u);
}

// The control: the same bytes written in place without the journal fail the same check.
TEST(JournalCrash, TheCheckCatchesAWriteWithoutTheJournal) {
  const bytes old_wad = pattern(6000);
  TempDir dir;
  WriteBytes(dir.path() / "doom.wad", old_wad);
  const std::string data(2000, 'Z');
  bytes new_wad = old_wad;
  std::fill(new_wad.begin() + 100, new_wad.begin() + 2100, 'Z');
  const crash_states::recording run =
      crash_states::record(dir.path(), {CRASH_WRITER_PATH, "in-place", "doom.wad", "100", data});
  ASSERT_EQ(run.status, 0) << run.err;
  const crash_states::result found =
      crash_states::explore(run.initial, run.operations, recovers_to_old_or_new(old_wad, new_wad));
  EXPECT_FALSE(found.violations.empty());
}

}  // namespace
