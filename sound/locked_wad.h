// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD as one operation of the editor holds it: open, under its exclusive lock for the
// operation's whole life, and recovered first, so that what the operation reads and writes
// follows the last whole change. A journal left beside the WAD by a writer that stopped (a
// kill, a power cut, either editor) is rolled back or, when incomplete, removed, before anything
// is read. The operation's change goes into the WAD as one journal transaction: whole or not at
// all, synced before it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "files.h"
#include "journal_storage.h"
#include "wad_journal.h"

namespace kelvane {

class LockedWad {
 public:
  // Takes the lock of the open WAD `wad` at `path` (waiting while another program holds it) and
  // recovers it. A recovery that fails throws the run-time error of the failing call; the
  // journal then stays for the next start.
  LockedWad(platform::Files& files, std::unique_ptr<platform::File> wad, const std::string& path);
  // The same, opening the WAD first (its open failing as Files::Open does).
  LockedWad(platform::Files& files, const std::string& path);
  ~LockedWad();
  LockedWad(const LockedWad&) = delete;
  LockedWad& operator=(const LockedWad&) = delete;

  platform::File& File() { return *wad_; }
  // What the recovery found.
  wad_journal::recovery Recovered() const { return recovered_; }

  // Writes `bytes` at `offset` as one transaction; bytes equal to the WAD's are not written. A
  // failure throws the run-time error of the failing call after the WAD was rolled back to what
  // it was; when even that failed, the journal stays for the next start to roll back.
  void Write(std::int64_t offset, std::span<const std::uint8_t> bytes);

 private:
  std::unique_ptr<platform::File> wad_;
  JournalStorage storage_;
  wad_journal::recovery recovered_ = wad_journal::recovery::none;
};

}  // namespace kelvane
