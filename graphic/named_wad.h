// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a WAD named on the command line (-w FILE, -p IWAD). A run that only reads opens it
// read-only, so that the IWADs a package installed under /usr/share/games/doom are read where
// they lie; a store opens it for reading and writing, and a file without any write permission
// bit counts as one that cannot be opened so, for root too. Only regular files open: a FIFO or a
// device is refused before a read could wait on it.
//
// A store into a FILE that does not exist makes it first as an empty PWAD (the 12-byte header
// "PWAD", 0 entries, the directory at offset 12): written under a temporary name in the same
// directory, synced, then linked to the name, so that the name never shows a partial file and
// a file that appeared meanwhile is used, never replaced.
#pragma once

#include <memory>
#include <string>

#include "posix_wad_file.h"

namespace quillon {

enum class wad_mode { read_only, read_write };

// Throws fatal_error (status 3) "Can't open the WAD FILE: REASON\n", or for writing
// "Can't open the WAD FILE for writing: REASON\n". `what` is "WAD" or "IWAD".
std::unique_ptr<posix_wad_file> open_named_wad(const std::string& path, wad_mode access,
                                               const char* what = "WAD");

// Whether anything exists under `path` (a dangling symbolic link counts as nothing).
bool wad_exists(const std::string& path);

// Makes `path` an empty PWAD when nothing is there, and opens it for reading and writing.
// Throws fatal_error (status 3) "Can't create the WAD FILE: REASON\n".
std::unique_ptr<posix_wad_file> create_empty_pwad(const std::string& path);

}  // namespace quillon
