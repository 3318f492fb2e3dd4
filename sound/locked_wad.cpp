// SPDX-License-Identifier: GPL-2.0-or-later
#include "locked_wad.h"

#include "dos_error.h"

namespace kelvane {

namespace {

// The run-time error of a failed journal step: the number that the file services gave, or, for a
// failure that the journal found itself (a WAD shorter than its old bytes), a read error.
[[noreturn]] void Fail(const JournalStorage& storage) {
  throw platform::RuntimeError(storage.LastError().value_or(platform::kShortRead));
}

}  // namespace

LockedWad::LockedWad(platform::Files& files, std::unique_ptr<platform::File> wad,
                     const std::string& path)
    : wad_(std::move(wad)), storage_(files, *wad_, path) {
  wad_->Lock();
  try {
    const wad_journal::recover_result result = wad_journal::recover(storage_);
    if (!result.ok()) Fail(storage_);
    recovered_ = result.outcome;
  } catch (...) {
    wad_->Unlock();
    throw;
  }
}

LockedWad::LockedWad(platform::Files& files, const std::string& path)
    : LockedWad(files, files.Open(path), path) {}

LockedWad::~LockedWad() { wad_->Unlock(); }

void LockedWad::Write(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  wad_journal::transaction change(storage_);
  change.write(static_cast<std::uint64_t>(offset), bytes);
  if (!change.commit().committed()) Fail(storage_);
}

}  // namespace kelvane
