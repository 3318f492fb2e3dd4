// SPDX-License-Identifier: GPL-2.0-or-later
// How a run gets at the WAD: open_wad (game_wad.h), the lock, and the recovery of a change that an
// earlier run left unfinished (a run killed, a machine that lost power), so that nothing reads
// or writes the WAD before it holds whole pictures again.
#pragma once

#include <memory>

#include "posix_wad_file.h"
#include "wad_journal.h"

namespace quillon {

// The WAD opened and locked, exclusively when the run writes, and recovered from its journal:
// a complete journal is rolled back, and the run says so in one line on standard error,
// "Rolled back an unfinished change to NAME from NAME-journal\n"; an incomplete one, cut off
// before the WAD was touched, is removed without a word. A run that only reads takes the lock
// exclusively too when it finds a journal, and keeps it so. Throws fatal_error: open_wad's
// failure; status 3 "Can't lock the WAD: %s\n"; status 12 "Failed to roll back NAME from
// NAME-journal: STEP: %s\n" when the recovery fails (the journal is kept for the next run).
std::unique_ptr<posix_wad_file> open_locked_wad(bool writing);

// The same lock and recovery for a WAD the run opened itself (a WAD named with -w).
void lock_and_recover(posix_wad_file& wad, bool writing);

// The journal's step as a message names it: "writing the journal", "writing the WAD", ...
const char* step_text(wad_journal::step failed);

}  // namespace quillon
