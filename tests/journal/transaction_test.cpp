// SPDX-License-Identifier: GPL-2.0-or-later
// The commit over the storage in memory: what it journals and writes for an in-place edit, an
// append and a cut; a failure at each of its calls leaves the WAD as it was; a power cut at
// each of its calls, then the recovery (itself cut off at each of its calls and run again),
// leaves the old WAD; a journal already beside the WAD.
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
using call = memory_storage::call;
using record = memory_storage::record;

// One change of a WAD, queued on a transaction, and the WAD it should leave.
struct edit {
  const char* name;
  bytes old_wad;
  std::vector<std::pair<std::uint64_t, bytes>> writes;
  std::optional<std::uint64_t> length;

  void queue(transaction& t) const {
    for (const auto& [offset, data] : writes) t.write(offset, data);
    if (length) t.set_length(*length);
  }
  bytes new_wad() const {
    bytes out = old_wad;
    for (const auto& [offset, data] : writes) {
      if (out.size() < offset + data.size()) out.resize(offset + data.size());
      std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    if (length) out.resize(*length);
    return out;
  }
  // The calls that its commit makes on the storage in memory when none of them fails.
  std::vector<record> commit_calls() const {
    memory_storage probe(old_wad);
    transaction t(probe);
    queue(t);
    EXPECT_TRUE(t.commit().committed()) << name;
    return probe.calls();
  }
};

// A small WAD-like file whose 16-byte entry at 1000 straddles a 512-byte sector boundary at
// 1008, and the edits the two editors make of it.
std::vector<edit> edits() {
  const bytes wad = pattern(2000);
  bytes entry(wad.begin() + 1000, wad.begin() + 1016);
  entry[0] ^= 0xFF;  // the new offset's low byte ...
  entry[7] ^= 0x01;  // ... and the new size's top byte, on two sides of the boundary
  bytes picture = pattern(300, 99);
  bytes same_but_two = bytes(wad.begin() + 100, wad.begin() + 400);
  same_but_two[10] ^= 1;
  same_but_two[250] ^= 1;
  return {
      {"in place, two bytes of 300 differ", wad, {{100, same_but_two}}, {}},
      {"append and point the entry there", wad, {{2000, picture}, {1000, entry}}, {}},
      {"cut back to 1500", wad, {}, 1500},
      {"grow with zeros, then overwrite", wad, {{1990, pattern(20, 5)}}, 2100},
      {"overlapping writes, the later wins", wad, {{50, bytes(40, 1)}, {60, bytes(10, 2)}}, {}},
  };
}

TEST(JournalCommit, SmallEditJournalsAndWritesOnlyTheBytesThatDiffer) {
  const bytes old_wad = pattern(4096);
  bytes block(old_wad.begin() + 512, old_wad.begin() + 1024);
  block[3] = 0xEE;    // at 515
  block[300] = 0xDD;  // at 812: far from the first, a range of its own
  memory_storage wad(old_wad);
  transaction t(wad);
  t.write(512, block);
  const commit_result result = t.commit();
  ASSERT_TRUE(result.committed());
  EXPECT_EQ(result.bytes_changed, 2u);

  const std::vector<record> expected = {
      {call::length},        {call::read, 512, 512}, {call::write_journal, 0, 54},
      {call::write, 515, 1}, {call::write, 812, 1},  {call::sync},
      {call::remove_journal}};
  EXPECT_EQ(wad.calls(), expected);
  ASSERT_EQ(wad.journals_written.size(), 1u);
  EXPECT_EQ(result.journal_size, 54u);
  const journal_contents want{4096, {{515, {old_wad[515]}}, {812, {old_wad[812]}}}};
  EXPECT_EQ(decode_journal(wad.journals_written[0]), want);
  bytes expected_wad = old_wad;
  expected_wad[515] = 0xEE;
  expected_wad[812] = 0xDD;
  EXPECT_EQ(wad.wad, expected_wad);
  EXPECT_FALSE(wad.journal);
}

// Differing bytes up to 16 apart go into one range, as one write; 17 apart, into two.
TEST(JournalCommit, NearbyDifferencesJoinIntoOneRange) {
  for (std::uint64_t gap : {1u, 16u, 17u, 40u}) {
    SCOPED_TRACE("gap " + std::to_string(gap));
    memory_storage wad(bytes(200, 0));
    transaction t(wad);
    bytes change(gap + 1, 0);
    change.front() = change.back() = 1;
    t.write(50, change);
    ASSERT_TRUE(t.commit().committed());
    const auto journal = decode_journal(wad.journals_written.at(0));
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->ranges.size(), gap <= 16 ? 1u : 2u);
  }
}

TEST(JournalCommit, EditsLeaveTheNewWadAndNoJournal) {
  for (const edit& e : edits()) {
    SCOPED_TRACE(e.name);
    memory_storage wad(e.old_wad);
    transaction t(wad);
    e.queue(t);
    const commit_result result = t.commit();
    ASSERT_TRUE(result.committed()) << static_cast<int>(result.failed);
    EXPECT_EQ(wad.wad, e.new_wad());
    EXPECT_FALSE(wad.journal);
    const auto journal = decode_journal(wad.journals_written.at(0));
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->old_length, e.old_wad.size());
  }
}

// An append journals no old bytes (the length cuts it back); a cut journals the whole tail.
TEST(JournalCommit, AppendJournalsTheLengthAndCutJournalsTheTail) {
  const bytes old_wad = pattern(1000);
  memory_storage appended(old_wad);
  transaction append(appended);
  append.write(1000, pattern(5000, 3));
  ASSERT_TRUE(append.commit().committed());
  EXPECT_EQ(decode_journal(appended.journals_written.at(0)), (journal_contents{1000, {}}));
  // The write reached the new end: no truncate.
  for (const record& r : appended.calls()) EXPECT_NE(r.what, call::truncate);

  memory_storage cut(old_wad);
  transaction shorten(cut);
  shorten.write(990, bytes(20, 0xFF));  // past the new length: dropped
  shorten.set_length(900);
  ASSERT_TRUE(shorten.commit().committed());
  const journal_contents tail{1000, {{900, bytes(old_wad.begin() + 900, old_wad.end())}}};
  EXPECT_EQ(decode_journal(cut.journals_written.at(0)), tail);
  EXPECT_EQ(cut.wad, bytes(old_wad.begin(), old_wad.begin() + 900));
}

TEST(JournalCommit, NothingToChangeTouchesNothing) {
  const bytes old_wad = pattern(300);
  memory_storage wad(old_wad);
  transaction t(wad);
  t.write(10, bytes(old_wad.begin() + 10, old_wad.begin() + 50));
  t.set_length(300);
  const commit_result result = t.commit();
  EXPECT_TRUE(result.committed());
  EXPECT_EQ(wad.calls(), (std::vector<record>{{call::length}, {call::read, 10, 40}}));
  EXPECT_TRUE(wad.journals_written.empty());
  // The queue is empty afterwards: a second commit does nothing either.
  wad.clear_calls();
  EXPECT_TRUE(t.commit().committed());
  EXPECT_EQ(wad.calls(), (std::vector<record>{{call::length}}));
}

step step_of(call c) {
  switch (c) {
    case call::read:
    case call::length:
      return step::read_wad;
    case call::write_journal:
    case call::read_journal:
      return step::write_journal;
    case call::write:
      return step::write_wad;
    case call::truncate:
      return step::truncate_wad;
    case call::sync:
      return step::sync_wad;
    case call::remove_journal:
      return step::remove_journal;
  }
  return step::none;
}

// Each call of each commit fails in turn: the commit reports the step and the errno, and the
// WAD is byte for byte the old one with no journal left beside it.
TEST(JournalCommit, FailureAtEveryCallLeavesTheWadAsItWas) {
  for (const edit& e : edits()) {
    const std::vector<record> calls = e.commit_calls();
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      SCOPED_TRACE(std::string(e.name) + ", call " + std::to_string(n));
      memory_storage wad(e.old_wad);
      wad.fail_at(n, EIO);
      transaction t(wad);
      e.queue(t);
      const commit_result result = t.commit();
      EXPECT_FALSE(result.committed());
      EXPECT_EQ(result.failed, step_of(calls[n - 1].what));
      EXPECT_EQ(result.error, EIO);
      EXPECT_TRUE(result.wad_unchanged);
      EXPECT_EQ(wad.wad, e.old_wad);
      EXPECT_FALSE(wad.journal);
    }
  }
}

// A failed rollback keeps the journal, and the next open's recovery finishes the rollback.
TEST(JournalCommit, FailedRollbackLeavesTheJournalForRecovery) {
  const edit e = edits()[1];  // the append: length, read, write_journal, write, write, sync
  memory_storage wad(e.old_wad);
  wad.fail_at(6, EIO);     // the sync
  wad.fail_at(7, ENOSPC);  // the rollback's first write
  transaction t(wad);
  e.queue(t);
  const commit_result result = t.commit();
  EXPECT_EQ(result.failed, step::sync_wad);
  EXPECT_EQ(result.error, EIO);
  EXPECT_FALSE(result.wad_unchanged);
  ASSERT_TRUE(wad.journal);
  EXPECT_NE(wad.wad, e.old_wad);

  wad.clear_calls();
  const recover_result recovered = recover(wad);
  EXPECT_TRUE(recovered.ok());
  EXPECT_EQ(recovered.outcome, recovery::rolled_back);
  EXPECT_EQ(wad.wad, e.old_wad);
  EXPECT_FALSE(wad.journal);
}

// A journal's removal that fails: the WAD is rolled back, which the journal still protects.
// A removal that took effect but could not be made durable (its directory sync failed) puts the
// journal back first, so that a power cut during the rollback is still rolled back.
TEST(JournalCommit, FailedRemovalRollsBack) {
  const edit e = edits()[0];
  for (bool took_effect : {false, true}) {
    SCOPED_TRACE(took_effect ? "removed, not durable" : "not removed");
    memory_storage wad(e.old_wad);
    transaction t(wad);
    e.queue(t);
    // length, read, write_journal, write, write, sync, remove_journal (fails)
    if (took_effect)
      wad.fail_after_at(7, EIO);
    else
      wad.fail_at(7, EIO);
    const commit_result result = t.commit();
    EXPECT_EQ(result.failed, step::remove_journal);
    EXPECT_EQ(result.error, EIO);
    EXPECT_TRUE(result.wad_unchanged);
    EXPECT_EQ(wad.wad, e.old_wad);
    EXPECT_FALSE(wad.journal);
    std::vector<call> after = {call::read_journal, call::write, call::write,
                               call::truncate,     call::sync,  call::remove_journal};
    if (took_effect) after.insert(after.begin() + 1, call::write_journal);
    ASSERT_EQ(wad.calls().size(), 7 + after.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(wad.calls()[7 + i].what, after[i]);
  }
}

// A journal made but not durable (its directory sync failed): the commit removes it again.
TEST(JournalCommit, JournalWrittenButNotDurableIsRemoved) {
  const edit e = edits()[0];
  memory_storage wad(e.old_wad);
  wad.fail_after_at(3, EIO);
  transaction t(wad);
  e.queue(t);
  const commit_result result = t.commit();
  EXPECT_EQ(result.failed, step::write_journal);
  EXPECT_EQ(wad.wad, e.old_wad);
  EXPECT_FALSE(wad.journal);
}

// A power cut at each call of each commit, a write cut after part of its bytes among them:
// the next open's recovery leaves the old WAD. A second power cut at each call of that
// recovery, and the recovery after it: still the old WAD. Only a commit that returned leaves
// the new one.
TEST(JournalCommit, PowerCutAnywhereThenRecoveryLeavesTheOldWad) {
  for (const edit& e : edits()) {
    const std::size_t commit_calls = e.commit_calls().size();
    for (std::size_t n = 1; n <= commit_calls; ++n) {
      for (std::size_t torn : {0u, 1u, 9u}) {
        SCOPED_TRACE(std::string(e.name) + ", cut at call " + std::to_string(n) + " after " +
                     std::to_string(torn) + " bytes");
        memory_storage crashed(e.old_wad);
        crashed.cut_power_at(n, torn);
        transaction t(crashed);
        e.queue(t);
        EXPECT_THROW(t.commit(), memory_storage::power_cut);

        // The recovery, cut off at each of its calls in turn and run again.
        for (std::size_t m = 1;; ++m) {
          memory_storage twice = crashed;
          twice.clear_calls();
          twice.cut_power_at(m, torn);
          try {
            recover(twice);
          } catch (const memory_storage::power_cut&) {
            twice.clear_calls();
            ASSERT_TRUE(recover(twice).ok());
            EXPECT_EQ(twice.wad, e.old_wad) << "recovery cut at call " << m;
            EXPECT_FALSE(twice.journal);
            continue;
          }
          EXPECT_EQ(twice.wad, e.old_wad);
          EXPECT_FALSE(twice.journal);
          break;
        }
      }
    }
  }
}

// A journal already beside the WAD: an incomplete one (a writer cut off before it touched the
// WAD) never stops a commit; a complete one does, since the WAD may still need it.
TEST(JournalCommit, JournalAlreadyThere) {
  const edit e = edits()[0];
  const bytes complete = encode_journal({e.old_wad.size(), {{0, {e.old_wad[0]}}}});
  for (const bytes& stale : {bytes{}, bytes(complete.begin(), complete.end() - 1)}) {
    memory_storage wad(e.old_wad);
    wad.journal = stale;
    transaction t(wad);
    e.queue(t);
    ASSERT_TRUE(t.commit().committed());
    EXPECT_EQ(wad.wad, e.new_wad());
    EXPECT_FALSE(wad.journal);
  }
  memory_storage wad(e.old_wad);
  wad.journal = complete;
  transaction t(wad);
  e.queue(t);
  const commit_result result = t.commit();
  EXPECT_EQ(result.failed, step::write_journal);
  EXPECT_EQ(result.error, EEXIST);
  EXPECT_TRUE(result.wad_unchanged);
  EXPECT_EQ(wad.wad, e.old_wad);
  EXPECT_EQ(wad.journal, complete);
}

}  // namespace
}  // namespace wad_journal
