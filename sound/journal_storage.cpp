// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal_storage.h"

#include <cerrno>
#include <new>

#include "dos_error.h"

namespace kelvane {

std::string JournalPath(const std::string& wad_path) { return wad_path + "-journal"; }

template <class Call>
int JournalStorage::Guarded(Call call) {
  try {
    call();
    return 0;
  } catch (const platform::RuntimeError& error) {
    last_error_ = error.Code();
    // The journal only tells a failure from success; the number is for the report.
    return error.Code() == platform::kShortWrite ? ENOSPC : EIO;
  } catch (const std::bad_alloc&) {
    last_error_ = platform::kOutOfMemory;
    return ENOMEM;
  }
}

std::size_t JournalStorage::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  // A read that fails gives fewer bytes than asked for, which the journal takes as a failure.
  Guarded([&] {
    wad_.Seek(static_cast<std::int64_t>(offset));
    got = wad_.Read(out.data(), out.size());
  });
  return got;
}

int JournalStorage::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return Guarded([&] {
    wad_.Seek(static_cast<std::int64_t>(offset));
    wad_.Write(bytes.data(), bytes.size());
  });
}

int JournalStorage::sync() {
  return Guarded([&] { wad_.Sync(); });
}

int JournalStorage::truncate(std::uint64_t length) {
  return Guarded([&] {
    if (static_cast<std::uint64_t>(wad_.Size()) != length) {
      wad_.SetSize(static_cast<std::int64_t>(length));
    }
  });
}

int JournalStorage::length(std::uint64_t& out) {
  return Guarded([&] { out = static_cast<std::uint64_t>(wad_.Size()); });
}

int JournalStorage::write_journal(std::span<const std::uint8_t> whole_journal) {
  std::optional<std::vector<std::uint8_t>> there;
  if (const int error = read_journal(there); error != 0) return error;
  // Every writer of the WAD holds its lock while a journal of it exists, so one found here was
  // left by a writer that stopped: it is not replaced.
  if (there) return EEXIST;
  return Guarded([&] {
    const auto journal = files_.Create(journal_path_);
    journal->Write(whole_journal.data(), whole_journal.size());
    journal->Commit();
  });
}

int JournalStorage::read_journal(std::optional<std::vector<std::uint8_t>>& journal) {
  journal.reset();
  return Guarded([&] {
    std::unique_ptr<platform::File> file;
    try {
      file = files_.Open(journal_path_);
    } catch (const platform::RuntimeError& error) {
      if (error.Code() == platform::kFileNotFound || error.Code() == platform::kPathNotFound) {
        return;
      }
      throw;  // there, but not to be read: the WAD may need it
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->Size()));
    bytes.resize(file->Read(bytes.data(), bytes.size()));
    journal = std::move(bytes);
  });
}

int JournalStorage::remove_journal() {
  return Guarded([&] { files_.Remove(journal_path_); });
}

}  // namespace kelvane
