// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad_file_storage.h"

#include <cstdio>
#include <cstring>

#include "failure.h"

namespace quillon {

// Runs the journal's recovery on a WAD's storage and turns a failure into a fatal_error, so a
// caller continues only after recovery has succeeded.
void recover_wad(wad_journal::storage& storage, const std::string& wad_path) {
  const wad_journal::recover_result result = wad_journal::recover(storage);
  if (!result.ok()) {
    throw fatal_error(status_wad, format_message("Can't roll back the journal of %s: %s\n",
                                                 wad_path.c_str(), std::strerror(result.error)));
  }
  // Only a real rollback is reported; other successful outcomes stay silent.
  if (result.outcome == wad_journal::recovery::rolled_back) {
    std::fprintf(stderr, "%s: an interrupted change was rolled back from its journal\n",
                 wad_path.c_str());
  }
}

}  // namespace quillon
