// SPDX-License-Identifier: GPL-2.0-or-later
// Directory services with DOS meaning: the program's own path, the current directory and a change
// of it, the directory search with DOS attribute bytes in a stable order, the spellings under
// which DOS finds a name, whether a name exists, the attribute byte of a path and the free space
// of a directory's file system. The editor reaches directories only through this interface, so a
// test can give it directories in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// DOS attribute bits.
enum DosAttribute : std::uint8_t {
  kReadOnly = 1,
  kHidden = 2,
  kSystem = 4,
  kVolumeLabel = 8,
  kDirectory = 16,
  kArchive = 32,
};

struct DirEntry {
  std::string Name;  // the whole name, case kept
  std::uint8_t Attr = 0;
  std::int64_t Size = 0;
};

class Directories {
 public:
  virtual ~Directories() = default;
  // The absolute path of the running program file as it was started (symlinks not resolved).
  virtual std::string ProgramPath() = 0;
  // The current directory: absolute, without a trailing "/" except for the root "/". When the
  // system cannot tell it (the directory was removed), the one it last told.
  virtual std::string CurrentDir() = 0;
  // Changes the current directory; throws RuntimeError (3 path not found, 5 access denied).
  virtual void ChangeDir(const std::string& path) = 0;
  // The entries of the current directory: "." and ".." first, then the others by name. An error
  // of the search ends the listing with what was read so far. "." and ".." are listed also where
  // the directory cannot be read (execute permission without read permission) or was removed,
  // as DOS lists them in every directory, so the user can always leave it; only the root has no
  // ".." unless the system lists one.
  virtual std::vector<DirEntry> Search() = 0;
  // The spellings under which DOS would find `name` in `dir` ("" is the current directory): the
  // name as given first, then the entries of `dir` that differ from it only in the case of their
  // letters, in name order (CaseSpellings). An unreadable directory offers no other spelling.
  virtual std::vector<std::string> NameSpellings(const std::string& dir,
                                                 const std::string& name) = 0;
  // Whether `path` names an entry of any kind; a symbolic link is an entry of its own, also one
  // that points nowhere.
  virtual bool Exists(const std::string& path) = 0;
  // The attribute byte of a path, or nothing when the query fails.
  virtual std::optional<std::uint8_t> Attributes(const std::string& path) = 0;
  // Free bytes on the file system of the directory `dir` ("" is the current directory),
  // saturated at 2,147,483,647; -1 when the query fails, as DOS answers for an invalid drive.
  virtual std::int32_t FreeSpace(const std::string& dir) = 0;
};

// Free space of `available_blocks` blocks of `block_size` bytes as DOS reports it: saturated at
// 2,147,483,647, so a large disk never wraps to a negative figure.
std::int32_t SaturatedFreeSpace(std::uint64_t available_blocks, std::uint64_t block_size);

// `name` first, then those of `entries` (a directory's names, in any order) that differ from it
// only in the case of their letters, in name order.
std::vector<std::string> CaseSpellings(const std::string& name,
                                       const std::vector<std::string>& entries);

class PosixDirectories : public Directories {
 public:
  // `argv0` is the program's path as it was started; a bare name is looked up in PATH.
  explicit PosixDirectories(std::string argv0);
  std::string ProgramPath() override;
  std::string CurrentDir() override;
  void ChangeDir(const std::string& path) override;
  std::vector<DirEntry> Search() override;
  std::vector<std::string> NameSpellings(const std::string& dir, const std::string& name) override;
  bool Exists(const std::string& path) override;
  std::optional<std::uint8_t> Attributes(const std::string& path) override;
  std::int32_t FreeSpace(const std::string& dir) override;

 private:
  std::string program_path_;
  std::string current_dir_;  // the current directory as the system last told it
};

}  // namespace platform
