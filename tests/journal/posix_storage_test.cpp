// SPDX-License-Identifier: GPL-2.0-or-later
// The journal on a real file system: its name beside the WAD, its exclusive creation, and a
// commit and a recovery through posix_storage on a real WAD, checked byte for byte.
#include "posix_storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "byte_pattern.h"
#include "journal_format.h"
#include "temp_dir.h"
#include "whole_file.h"

namespace wad_journal {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
using journal_test::bytes;
using journal_test::pattern;
using testing_support::TempDir;

// The WAD opened as the editors open it, read and write.
class open_wad {
 public:
  explicit open_wad(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
  ~open_wad() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(PosixJournal, NamedAfterTheWadInItsDirectory) {
  EXPECT_EQ(posix_journal("doom.wad").path(), "doom.wad-journal");
  EXPECT_EQ(posix_journal("/games/doom/DOOM1.WAD").path(), "/games/doom/DOOM1.WAD-journal");
  EXPECT_EQ(posix_journal("../x.wad").path(), "../x.wad-journal");
}

TEST(PosixJournal, CreatedExclusivelyReadWholeAndRemoved) {
  TempDir dir;
  posix_journal journal((dir.path() / "doom1.wad").string());
  std::optional<bytes> found;
  EXPECT_EQ(journal.read(found), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(journal.remove(), 0);  // nothing to remove is no error

  const bytes first = pattern(10000);
  ASSERT_EQ(journal.write(first), 0);
  EXPECT_EQ(ReadBytes(journal.path()), first);
  EXPECT_EQ(journal.write(pattern(5)), EEXIST);
  EXPECT_EQ(ReadBytes(journal.path()), first);  // left alone
  EXPECT_EQ(journal.read(found), 0);
  EXPECT_EQ(found, first);

  ASSERT_EQ(journal.remove(), 0);
  EXPECT_FALSE(fs::exists(journal.path()));
  WriteBytes(journal.path(), {});
  EXPECT_EQ(journal.read(found), 0);
  EXPECT_EQ(found, bytes{});  // an empty journal is there, not absent
}

// A commit on a real WAD: the new bytes and length on disk, no journal left; and a recovery
// from a journal that a cut-off commit left, with the WAD grown and an entry changed.
TEST(PosixStorage, CommitAndRecoverOnARealWad) {
  TempDir dir;
  const fs::path path = dir.path() / "doom.wad";
  const bytes old_wad = pattern(3000);
  WriteBytes(path, old_wad);
  {
    open_wad wad(path);
    posix_storage storage(wad.fd(), path.string());
    transaction t(storage);
    t.write(3000, pattern(500));
    t.write(100, bytes(16, 0xEF));
    const commit_result result = t.commit();
    ASSERT_TRUE(result.committed()) << result.error;
    EXPECT_EQ(result.journal_size, 28u + 12 + 16);
  }
  bytes expected = old_wad;
  std::fill(expected.begin() + 100, expected.begin() + 116, 0xEF);
  const bytes tail = pattern(500);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_FALSE(fs::exists(dir.path() / "doom.wad-journal"));

  // The journal of that commit, as a power cut after the WAD's sync leaves it.
  WriteBytes(dir.path() / "doom.wad-journal",
             encode_journal({3000, {{100, {old_wad.begin() + 100, old_wad.begin() + 116}}}}));
  {
    open_wad wad(path);
    posix_storage storage(wad.fd(), path.string());
    const recover_result result = recover(storage);
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.outcome, recovery::rolled_back);
  }
  EXPECT_EQ(ReadBytes(path), old_wad);
  EXPECT_FALSE(fs::exists(dir.path() / "doom.wad-journal"));
}

// A stale incomplete journal on disk never stops a commit; a journal that cannot be created
// (its directory is gone) fails the commit before the WAD is touched.
TEST(PosixStorage, StaleJournalIsReplacedAndUncreatableJournalFailsCleanly) {
  TempDir dir;
  const fs::path path = dir.path() / "doom.wad";
  const bytes old_wad = pattern(600);
  WriteBytes(path, old_wad);
  WriteBytes(dir.path() / "doom.wad-journal", {'W', 'A', 'D'});
  {
    open_wad wad(path);
    posix_storage storage(wad.fd(), path.string());
    transaction t(storage);
    t.set_length(500);
    ASSERT_TRUE(t.commit().committed());
  }
  EXPECT_EQ(ReadBytes(path), bytes(old_wad.begin(), old_wad.begin() + 500));
  EXPECT_FALSE(fs::exists(dir.path() / "doom.wad-journal"));

  WriteBytes(path, old_wad);
  open_wad wad(path);
  posix_storage storage(wad.fd(), (dir.path() / "gone" / "doom.wad").string());
  transaction t(storage);
  t.write(0, bytes(10, 0));
  const commit_result result = t.commit();
  EXPECT_EQ(result.failed, step::write_journal);
  EXPECT_EQ(result.error, ENOENT);
  EXPECT_TRUE(result.wad_unchanged);
  EXPECT_EQ(ReadBytes(path), old_wad);
}

}  // namespace
}  // namespace wad_journal
