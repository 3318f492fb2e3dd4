// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD's rollback journal: every write into a WAD, by either editor, is one transaction
// that is whole or not at all, even across a power cut.
//
// A transaction queues its writes and the WAD's final length, then commits in this order:
//   1. the old bytes of every range about to change (only where the new bytes differ) and the
//      WAD's old length go into the journal, "<WAD file name>-journal" in the WAD's
//      directory; the journal is synced and then its directory;
//   2. the WAD is written, cut or grown to its final length, and synced;
//   3. the journal is removed and its directory synced: this is the commit point.
// Until step 3 is durable a journal lies beside the WAD; once it is, the WAD holds the new
// contents.
//
// Recovery (recover) runs in whichever program opens the WAD next, under the WAD's lock and
// before it reads anything that a write depends on. A complete journal (its checksum holds)
// means a commit may have been cut off anywhere in step 2 or 3: its old bytes are written
// back, the WAD is cut or grown back to the old length and synced, then the journal is
// removed. Every step of this is idempotent, so a recovery cut off by another crash is simply
// run again. An incomplete or damaged journal was cut off in step 1, before the WAD was
// touched, and is removed.
//
// The checksum is zlib's, loaded at the first commit that writes or the first journal found
// (checksum.h). Where zlib cannot be loaded, such a commit fails at step write_journal and such
// a recovery at step read_journal, both with ELIBACC and with nothing touched.
//
// Journal file format, little-endian, field by field:
//   magic        8 bytes  "WADJOURN"
//   version      u32      1
//   old_length   u64      the WAD's length before the transaction
//   range_count  u32
//   range_count times:
//     offset     u64      where the range starts in the WAD
//     length     u32      how many old bytes follow (at least 1)
//     bytes      length bytes: the WAD's old contents there
//   crc32        u32      zlib's CRC-32 of every byte before it
// The ranges are sorted, do not overlap, and lie inside old_length; the file ends right after
// the checksum. Bytes that a transaction appends past old_length have no old contents: cutting
// the WAD back to old_length removes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace wad_journal {

// What a transaction works on: the WAD's bytes and the journal file beside it. Every call that
// changes something returns 0 or the errno of the call that failed.
class storage {
 public:
  virtual ~storage() = default;

  // Reads the WAD at `offset`; returns how many bytes were read (fewer: the WAD ended there).
  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // Whole or an error; may extend the WAD.
  virtual int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  // Makes every write and length change of the WAD so far durable.
  virtual int sync() = 0;
  virtual int truncate(std::uint64_t length) = 0;
  // The WAD's current length into `out`.
  virtual int length(std::uint64_t& out) = 0;

  // Creates the journal holding exactly `whole_journal`; it is durable (its contents and its
  // name) when this returns 0. EEXIST when a journal is already there, which is left alone.
  // On any other failure a partial journal may be left behind.
  virtual int write_journal(std::span<const std::uint8_t> whole_journal) = 0;
  // The journal's bytes, or nullopt in `journal` when there is none.
  virtual int read_journal(std::optional<std::vector<std::uint8_t>>& journal) = 0;
  // Removes the journal, durably when this returns 0; no journal is not an error.
  virtual int remove_journal() = 0;
};

// The step of a commit or a recovery that failed.
enum class step {
  none,           // nothing failed
  read_wad,       // the WAD's length or its old bytes could not be read
  write_journal,  // the journal could not be made durable, or a complete one is already there
  write_wad,
  truncate_wad,
  sync_wad,
  remove_journal,  // the journal could not be removed: the commit point was not reached
  read_journal,
};

struct commit_result {
  step failed = step::none;
  int error = 0;  // the errno of the failed call
  // On failure: the WAD's contents and length are the old ones (it was not touched, or was
  // rolled back from the old bytes held in memory and synced). When false, the rollback itself
  // failed: a journal left behind is rolled back by recover() at the next open.
  bool wad_unchanged = true;
  // The bytes the WAD's contents changed in, and the journal's size: what the commit cost.
  std::uint64_t bytes_changed = 0;
  std::uint64_t journal_size = 0;

  bool committed() const { return failed == step::none; }
};

// One change of the WAD. The caller holds the WAD's exclusive lock from before it reads what
// the change depends on until the transaction is gone, and has run recover() under that lock.
class transaction {
 public:
  explicit transaction(storage& wad) : wad_(wad) {}
  transaction(const transaction&) = delete;
  transaction& operator=(const transaction&) = delete;

  // Queues `bytes` to be written at `offset`; a later write wins where two overlap. A write
  // past the WAD's end grows it.
  void write(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // The WAD's length after the commit: cut (queued bytes past it are dropped) or grown with
  // zero bytes. Without it the length is the old one, or the end of the last byte written past
  // it.
  void set_length(std::uint64_t length);

  // Writes the queued change as described at the top of this file. A commit that changes
  // nothing writes nothing, not even a journal. A failure before the commit point rolls the WAD
  // back from the old bytes held in memory and reports the failed step and errno. The queue is
  // emptied either way.
  commit_result commit();

 private:
  struct pending {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
  };
  storage& wad_;
  std::vector<pending> writes_;
  std::optional<std::uint64_t> length_;
};

enum class recovery {
  none,                  // no journal
  rolled_back,           // a complete journal: the WAD is back to its old contents and length
  discarded_incomplete,  // an incomplete or damaged journal was removed; the WAD was not touched
};

struct recover_result {
  recovery outcome = recovery::none;
  step failed = step::none;  // on failure the journal is left for the next try
  int error = 0;

  bool ok() const { return failed == step::none; }
};

// Rolls back or discards the journal beside the WAD, as described at the top of this file. The
// caller holds the WAD's exclusive lock and runs this before it reads anything that a write
// depends on (and says in one line when a journal was rolled back).
recover_result recover(storage& wad);

}  // namespace wad_journal
