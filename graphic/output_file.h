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
#include <vector>

namespace quillon {

// Writes the file with write(out), which returns false when a write failed (errno says why).
// Throws fatal_error: status 5 "File %s exists, will not overwrite\n" when the name is taken
// when the file is to get it; status 11 "Can't create %s: %s\n" when the temporary file cannot
// be made, "Error writing %s: %s; file removed\n" when writing, syncing or naming it fails.
void write_new_file(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Many new files with the same guarantee, at the cost of one sync for all of them: while a
// batch is open, write_new_file leaves each file unsynced under its temporary name; finish()
// syncs the file system once, then gives every file its name and syncs the directories. Throws
// as write_new_file does; a file whose name was taken meanwhile ends it there, the files named
// before it staying. The files left unnamed are removed when the batch goes.
class new_file_batch {
 public:
  new_file_batch();
  ~new_file_batch();
  new_file_batch(const new_file_batch&) = delete;
  new_file_batch& operator=(const new_file_batch&) = delete;
  void finish();

 private:
  friend void write_new_file(const std::string&, const std::function<bool(std::FILE*)>&);
  struct pending {
    std::string temporary;
    std::string path;
  };
  std::vector<pending> pending_;
};

}  // namespace quillon
