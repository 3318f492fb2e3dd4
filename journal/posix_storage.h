// SPDX-License-Identifier: GPL-2.0-or-later
// The journal's storage on a POSIX file system.
//
// posix_journal is the journal file beside a WAD: "<WAD path>-journal", so in the WAD's own
// directory. It is created with O_EXCL (never over another writer's journal), written, synced,
// closed, and then its directory is synced, so that its name survives a power cut too; it is
// removed by unlink and a sync of the directory. A program whose WAD access goes through its
// own interface pairs it with that interface in an adapter of its own.
//
// posix_storage is the whole storage over a WAD's open descriptor (pread, pwrite, fsync,
// ftruncate, fstat), which it does not own: the program that opened the WAD keeps it open and
// locked for the transaction's life.
#pragma once

#include <string>

#include "wad_journal.h"

namespace wad_journal {

class posix_journal {
 public:
  explicit posix_journal(std::string wad_path);

  const std::string& path() const { return path_; }
  int write(std::span<const std::uint8_t> whole_journal);
  int read(std::optional<std::vector<std::uint8_t>>& journal);
  int remove();

 private:
  int sync_directory();

  std::string path_;
  std::string directory_;
};

class posix_storage final : public storage {
 public:
  posix_storage(int wad_fd, std::string wad_path) : fd_(wad_fd), journal_(std::move(wad_path)) {}

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  int write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  int sync() override;
  int truncate(std::uint64_t length) override;
  int length(std::uint64_t& out) override;

  int write_journal(std::span<const std::uint8_t> whole_journal) override {
    return journal_.write(whole_journal);
  }
  int read_journal(std::optional<std::vector<std::uint8_t>>& journal) override {
    return journal_.read(journal);
  }
  int remove_journal() override { return journal_.remove(); }

  const posix_journal& journal() const { return journal_; }

 private:
  int fd_;
  posix_journal journal_;
};

}  // namespace wad_journal
