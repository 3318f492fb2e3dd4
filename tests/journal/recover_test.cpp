// SPDX-License-Identifier: GPL-2.0-or-later
// The recovery at the next open: a complete journal rolls the WAD back (the tail of an append
// cut off, a torn directory entry restored, a cut tail put back), an incomplete or damaged one
// is removed without touching the WAD, and a recovery that fails keeps the journal for the
// next try.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "byte_pattern.h"
#include "journal_format.h"
#include "memory_storage.h"
#include "wad_journal.h"

namespace wad_journal {
namespace {

using journal_test::bytes;
using journal_test::pattern;

// The states a commit can leave when cut off after its journal was durable: the WAD part
// written, and the journal of the old bytes.
struct crashed_state {
  const char* name;
  bytes old_wad;
  bytes wad_now;
  journal_contents journal;
};

std::vector<crashed_state> crashed_states() {
  const bytes old_wad = pattern(1200);
  std::vector<crashed_state> states;

  // An append whose picture reached the disk and whose entry was not yet rewritten.
  bytes appended = old_wad;
  const bytes picture = pattern(700, 5);
  appended.insert(appended.end(), picture.begin(), picture.end());
  states.push_back({"append's tail",
                    old_wad,
                    appended,
                    {1200, {{1000, {old_wad.begin() + 1000, old_wad.begin() + 1016}}}}});

  // The 16-byte entry at 1016 straddles the sector boundary at 1024: the power cut kept its
  // first sector's half (the new offset) and lost the second (the old size).
  bytes torn = old_wad;
  for (std::size_t i = 1016; i < 1024; ++i) torn[i] ^= 0x5A;
  states.push_back({"torn entry",
                    old_wad,
                    torn,
                    {1200, {{1016, {old_wad.begin() + 1016, old_wad.begin() + 1032}}}}});

  // A cut that took effect: the tail is only in the journal.
  states.push_back({"cut tail",
                    old_wad,
                    bytes(old_wad.begin(), old_wad.begin() + 900),
                    {1200, {{900, {old_wad.begin() + 900, old_wad.end()}}}}});

  // A commit cut off before its first WAD write: rolling back writes the same bytes.
  states.push_back({"WAD not yet touched",
                    old_wad,
                    old_wad,
                    {1200, {{10, {old_wad.begin() + 10, old_wad.begin() + 20}}}}});
  return states;
}

TEST(JournalRecover, CompleteJournalRollsBack) {
  for (const crashed_state& s : crashed_states()) {
    SCOPED_TRACE(s.name);
    memory_storage wad(s.wad_now);
    wad.journal = encode_journal(s.journal);
    const recover_result result = recover(wad);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.outcome, recovery::rolled_back);
    EXPECT_EQ(wad.wad, s.old_wad);
    EXPECT_FALSE(wad.journal);
    // Idempotent: nothing is left for a second recovery.
    wad.clear_calls();
    EXPECT_EQ(recover(wad).outcome, recovery::none);
    EXPECT_EQ(wad.calls().size(), 1u);
  }
}

// An incomplete journal (every prefix of a complete one, an empty file) or a damaged one is
// removed and the WAD is not touched at all: only the journal is read and removed.
TEST(JournalRecover, IncompleteOrDamagedJournalIsDiscarded) {
  const crashed_state s = crashed_states()[1];
  const bytes whole = encode_journal(s.journal);
  std::vector<bytes> journals;
  for (std::size_t n = 0; n < whole.size(); ++n)
    journals.emplace_back(whole.begin(), whole.begin() + n);
  bytes damaged = whole;
  damaged[30] ^= 0x10;
  journals.push_back(damaged);
  for (const bytes& journal : journals) {
    SCOPED_TRACE("journal of " + std::to_string(journal.size()) + " bytes");
    memory_storage wad(s.wad_now);
    wad.journal = journal;
    const recover_result result = recover(wad);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.outcome, recovery::discarded_incomplete);
    EXPECT_EQ(wad.wad, s.wad_now);
    EXPECT_FALSE(wad.journal);
    using call = memory_storage::call;
    EXPECT_EQ(wad.calls(),
              (std::vector<memory_storage::record>{{call::read_journal}, {call::remove_journal}}));
  }
}

TEST(JournalRecover, NoJournalReadsNothingElse) {
  memory_storage wad(pattern(100));
  const recover_result result = recover(wad);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.outcome, recovery::none);
  EXPECT_EQ(wad.calls().size(), 1u);
  EXPECT_EQ(wad.wad, pattern(100));
}

// A failure at each call of a recovery: the step and errno are reported and the journal stays,
// so the next recovery (with nothing failing) still rolls back to the old WAD.
TEST(JournalRecover, FailureAtEveryCallKeepsTheJournal) {
  for (const crashed_state& s : crashed_states()) {
    memory_storage probe(s.wad_now);
    probe.journal = encode_journal(s.journal);
    ASSERT_TRUE(recover(probe).ok());
    for (std::size_t n = 1; n <= probe.calls().size(); ++n) {
      SCOPED_TRACE(std::string(s.name) + ", call " + std::to_string(n));
      memory_storage wad(s.wad_now);
      wad.journal = encode_journal(s.journal);
      wad.fail_at(n, EIO);
      const recover_result failed = recover(wad);
      EXPECT_FALSE(failed.ok());
      EXPECT_EQ(failed.error, EIO);
      EXPECT_TRUE(wad.journal);
      wad.clear_calls();
      const recover_result again = recover(wad);
      EXPECT_TRUE(again.ok());
      EXPECT_EQ(again.outcome, recovery::rolled_back);
      EXPECT_EQ(wad.wad, s.old_wad);
      EXPECT_FALSE(wad.journal);
    }
  }
}

}  // namespace
}  // namespace wad_journal
