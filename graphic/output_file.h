// SPDX-License-Identifier: GPL-2.0-or-later
// A new file written so that its name holds nothing or the whole file, whatever happens to the
// run or the machine: the bytes go into a temporary file of a name no other run uses, in the
// directory of the name, which is synced and only then given the name, without replacing what
// may have taken the name meanwhile; then the directory is synced. A run killed, or a machine
// losing power, before that leaves the name free (and at worst a hidden temporary file,
// ".quillon-" and twelve hex digits, behind); one that fails removes its temporary file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace quillon {

// Writes the file with write(out), which returns false when a write failed (errno says why).
// Throws fatal_error: status 5 "File %s exists, will not overwrite\n" when the name is taken
// when the file is to get it; status 11 "Can't create %s: %s\n" when the temporary file cannot
// be made, "Error writing %s: %s; file removed\n" when writing, syncing or naming it fails.
void write_new_file(const std::string& path, const std::function<bool(std::FILE*)>& write);

}  // namespace quillon
