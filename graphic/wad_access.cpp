// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad_access.h"

#include <cstdio>
#include <cstring>

#include "failure.h"
#include "game_wad.h"

namespace quillon {

namespace {

void lock(posix_wad_file& wad, bool exclusive) {
  if (const int error = wad.lock(exclusive); error != 0) {
    throw fatal_error(status_wad, format_message("Can't lock the WAD: %s\n", std::strerror(error)));
  }
}

}  // namespace

std::unique_ptr<posix_wad_file> open_locked_wad(bool writing) {
  std::unique_ptr<posix_wad_file> wad = open_wad();
  lock_and_recover(*wad, writing);
  return wad;
}

void lock_and_recover(posix_wad_file& wad, bool writing) {
  lock(wad, writing);
  if (!writing) {
    // No writer can leave a journal while the shared lock is held, so one found now stays
    // until this run has rolled it back under the exclusive lock. Going from the one lock to
    // the other lets another run in between, which recovers the WAD itself or leaves it as the
    // next check finds it.
    std::optional<std::vector<std::uint8_t>> journal;
    if (wad.storage().read_journal(journal) == 0 && !journal) return;
    lock(wad, true);
  }
  const wad_journal::recover_result result = wad_journal::recover(wad.storage());
  if (!result.ok()) {
    throw fatal_error(status_wad_write,
                      format_message("Failed to roll back %s from %s: %s: %s\n", wad.path().c_str(),
                                     wad.journal_path().c_str(), step_text(result.failed),
                                     std::strerror(result.error)));
  }
  if (result.outcome == wad_journal::recovery::rolled_back) {
    std::fprintf(stderr, "Rolled back an unfinished change to %s from %s\n", wad.path().c_str(),
                 wad.journal_path().c_str());
  }
}

const char* step_text(wad_journal::step failed) {
  switch (failed) {
    case wad_journal::step::none:
      break;
    case wad_journal::step::read_wad:
      return "reading the WAD";
    case wad_journal::step::write_journal:
      return "writing the journal";
    case wad_journal::step::write_wad:
      return "writing the WAD";
    case wad_journal::step::truncate_wad:
      return "setting the WAD's length";
    case wad_journal::step::sync_wad:
      return "flushing the WAD to disk";
    case wad_journal::step::remove_journal:
      return "removing the journal";
    case wad_journal::step::read_journal:
      return "reading the journal";
  }
  return "nothing";
}

}  // namespace quillon
