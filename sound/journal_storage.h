// SPDX-License-Identifier: GPL-2.0-or-later
// The WAD's journal (wad_journal) on the editor's own file services, so that the editor's writes
// into the WAD go through platform::Files as all its other file work does, and run on the
// memory disk in the tests as on the real disk.
//
// The WAD is an open platform::File that the caller keeps open and locked. The journal is the
// file "<WAD path>-journal" beside it; it is written as a new file (platform::NewFile), so it
// takes its name only whole and synced, with its directory flushed, and is removed by
// Files::Remove, which flushes the directory too. Only a name that is not there (errors 2 and 3)
// counts as no journal: one that is there but does not open is a failure. A failing call gives
// the journal a nonzero error number; the run-time error number that the file services gave is
// kept for the report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dos_error.h"
#include "files.h"
#include "wad_journal.h"

namespace kelvane {

// The name of the journal of the WAD at `wad_path`.
std::string JournalPath(const std::string& wad_path);

class JournalStorage final : public wad_journal::storage {
 public:
  JournalStorage(platform::Files& files, platform::File& wad, const std::string& wad_path)
      : files_(files), wad_(wad), journal_path_(JournalPath(wad_path)) {}

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  int sync() override;
  int truncate(std::uint64_t length) override;
  int length(std::uint64_t& out) override;
  int write_journal(std::span<const std::uint8_t> whole_journal) override;
  int read_journal(std::optional<std::vector<std::uint8_t>>& journal) override;
  int remove_journal() override;

  // The run-time error number of the last call that failed, none when none has.
  std::optional<platform::DosErrorCode> LastError() const { return last_error_; }

 private:
  // Runs `call`, giving 0, or the error number for the journal when it throws a run-time error.
  template <class Call>
  int Guarded(Call call);

  platform::Files& files_;
  platform::File& wad_;
  std::string journal_path_;
  std::optional<platform::DosErrorCode> last_error_;
};

}  // namespace kelvane
