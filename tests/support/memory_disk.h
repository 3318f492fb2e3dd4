// SPDX-License-Identifier: GPL-2.0-or-later
// The sound editor's file and directory services in memory, for in-process tests: a tree of
// directories and regular files that the test builds and reads back, with the DOS meaning of the
// real services (files.h, directories.h) and none of the process's state: the current directory
// is the disk's own, so no test changes the process's current directory or touches a real file.
//
// What it keeps of the real services: Open takes regular files only (2 missing, 3 missing
// directory, 5 a directory or a read-only file); Create writes under a temporary name of its own
// that begins with TemporaryPrefix(path), which shows in the listing until Commit renames it over
// the name, and removes the temporary files of that prefix that no NewFile writes (as those a kill
// left); a NewFile destroyed without a Commit leaves the name as it was; an open file follows its
// bytes across a rename, as an inode does. The listing is "." and ".." (none at the root) then the
// names in order, with DOS attributes: 16 a directory, 32 a regular file, 1 read-only, 2 a name
// beginning with ".", 4 an entry that is neither (a FIFO or a device, which Open refuses with 5 and
// lists with size 0). The exclusive lock is noted, not waited for: one process holds it, and a
// second lock of a locked file is a mistake of the test (std::logic_error). Free space is a figure
// the test sets, and the directories it was asked for are noted. Not kept: what opening a device
// does, symbolic links, unreadable directories, failing writes; their tests run on the real
// services.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "directories.h"
#include "files.h"

namespace testing_support {

class MemoryDisk : public platform::Files, public platform::Directories {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // A disk holding the root alone, with "/" as the current directory and the program started as
  // `program_path` (which may be relative or bare, as the program sees it).
  explicit MemoryDisk(std::string program_path = "/kelvane");

  // The test's side. Paths are absolute or taken from the disk's current directory; missing
  // directories on the way are made.
  void MakeDirectory(const std::string& path);
  void WriteFile(const std::string& path, const Bytes& bytes);
  void SetReadOnly(const std::string& path, bool read_only);
  // Makes an entry that is neither a regular file nor a directory, as a FIFO or a device is.
  void MakeSystemEntry(const std::string& path);
  // Removes a file or a directory with everything in it.
  void RemoveTree(const std::string& path);
  bool HasFile(const std::string& path) const;
  // The bytes of a regular file; throws std::logic_error when there is none.
  const Bytes& FileBytes(const std::string& path) const;
  // The names in directory `path`, in order ("." and ".." left out).
  std::vector<std::string> Names(const std::string& path) const;
  // Whether a file's exclusive lock is held now.
  bool Locked(const std::string& path) const;

  std::string program_path;
  std::int32_t free_space = 100'000'000;
  std::vector<std::string> free_space_asked;

  // Files.
  std::unique_ptr<platform::File> Open(const std::string& path) override;
  std::unique_ptr<platform::NewFile> Create(const std::string& path) override;
  void Remove(const std::string& path) override;

  // Directories.
  std::string ProgramPath() override { return program_path; }
  std::string CurrentDir() override { return current_; }
  void ChangeDir(const std::string& path) override;
  std::vector<platform::DirEntry> Search() override;
  std::vector<std::string> NameSpellings(const std::string& dir, const std::string& name) override;
  bool Exists(const std::string& path) override;
  std::optional<std::uint8_t> Attributes(const std::string& path) override;
  std::int32_t FreeSpace(const std::string& dir) override;

  struct Node {
    bool directory = false;
    bool read_only = false;
    bool locked = false;
    bool system = false;  // neither a regular file nor a directory
    Bytes bytes{};
    int syncs = 0;  // how often the file was synced
  };

 private:
  friend class MemoryNewFile;
  // `path` as an absolute path without "." or ".." parts and without a trailing "/".
  std::string Absolute(const std::string& path) const;
  const Node* Find(const std::string& absolute) const;
  bool IsDirectory(const std::string& absolute) const;
  std::uint8_t AttributesOf(const std::string& absolute, const Node& node) const;

  std::map<std::string, std::shared_ptr<Node>> nodes_;  // by absolute path; "/" is the root
  std::set<std::string> writing_;                       // the temporary files of the NewFiles alive
  std::uint64_t next_token_ = 0;
  std::string current_ = "/";
};

// A memory disk with a game directory, whose program is started as dir() + "kelvane".
struct GameDisk : MemoryDisk {
  GameDisk() : MemoryDisk("/game/kelvane") { MakeDirectory("/game"); }
  std::string dir() const { return "/game/"; }
  std::filesystem::path path() const { return "/game"; }
};

}  // namespace testing_support
