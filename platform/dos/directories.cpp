// SPDX-License-Identifier: GPL-2.0-or-later
#include "directories.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "dos_error.h"

namespace platform {

namespace {

struct CloseDir {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The current directory as the system tells it; nothing when it cannot (a removed directory).
std::optional<std::string> SystemWorkingDirectory() {
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd || cwd.get()[0] != '/') return std::nullopt;
  return std::string(cwd.get());
}

std::string WorkingDirectory() { return SystemWorkingDirectory().value_or("/"); }

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The program's path as a shell found it: a name with a "/" is taken relative to the current
// directory, a bare name is looked up in PATH (an empty PATH element is the current directory).
std::string ResolveProgramPath(const std::string& argv0) {
  if (argv0.find('/') != std::string::npos) {
    return argv0.front() == '/' ? argv0 : Join(WorkingDirectory(), argv0);
  }
  const char* search = std::getenv("PATH");
  std::string path = search ? search : "";
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = WorkingDirectory();
    const std::string candidate = Join(dir, argv0);
    if (IsExecutableFile(candidate)) {
      return candidate.front() == '/' ? candidate : Join(WorkingDirectory(), candidate);
    }
    start = end + 1;
  }
  return argv0;
}

std::uint8_t AttributesOf(const std::string& name, const struct stat& info,
                          const std::string& path) {
  std::uint8_t attr = 0;
  if (S_ISDIR(info.st_mode)) {
    attr |= kDirectory;
  } else if (S_ISREG(info.st_mode)) {
    attr |= kArchive;
    if (::access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0) attr |= kReadOnly;
  } else {
    attr |= kSystem;
  }
  if (name.size() > 1 && name.front() == '.' && name != "..") attr |= kHidden;
  return attr;
}

std::string BaseName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// "." or ".." for a listing that lacks it, with the attributes of the directory it names; one
// that cannot be examined still counts as a directory, so that it can be entered.
DirEntry DotEntry(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return {name, kDirectory, 0};
  return {name, AttributesOf(name, info, name), 0};
}

}  // namespace

PosixDirectories::PosixDirectories(std::string argv0)
    : program_path_(ResolveProgramPath(argv0)), current_dir_(WorkingDirectory()) {}

std::string PosixDirectories::ProgramPath() { return program_path_; }

std::string PosixDirectories::CurrentDir() {
  if (const auto cwd = SystemWorkingDirectory()) current_dir_ = *cwd;
  return current_dir_;
}

void PosixDirectories::ChangeDir(const std::string& path) {
  if (::chdir(path.c_str()) != 0) {
    const DosErrorCode dos = DosErrorFromErrno(errno);
    throw RuntimeError(dos == kFileNotFound ? kPathNotFound : dos);
  }
  CurrentDir();
}

std::vector<DirEntry> PosixDirectories::Search() {
  std::vector<DirEntry> entries;
  // A directory that cannot be opened (execute permission without read) lists none of its own.
  std::unique_ptr<DIR, CloseDir> dir(::opendir("."));
  while (const dirent* found = dir ? ::readdir(dir.get()) : nullptr) {
    const std::string name = found->d_name;
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) continue;  // vanished while listing
    if (S_ISLNK(info.st_mode) && ::stat(name.c_str(), &info) != 0) {
      entries.push_back({name, kSystem, 0});  // a dangling link
      continue;
    }
    const std::uint8_t attr = AttributesOf(name, info, name);
    entries.push_back({name, attr, S_ISREG(info.st_mode) ? info.st_size : 0});
  }
  const auto listed = [&](const char* name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const DirEntry& e) { return e.Name == name; });
  };
  if (!listed(".")) entries.push_back(DotEntry("."));
  if (!listed("..") && CurrentDir() != "/") entries.push_back(DotEntry(".."));
  auto rank = [](const DirEntry& e) { return e.Name == "." ? 0 : e.Name == ".." ? 1 : 2; };
  std::sort(entries.begin(), entries.end(), [&](const DirEntry& a, const DirEntry& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.Name < b.Name;
  });
  return entries;
}

std::optional<std::uint8_t> PosixDirectories::Attributes(const std::string& path) {
  // DOS answers no attribute for a path that ends in its separator (a directory named with a
  // trailing backslash), such as the path of an empty browser row.
  if (path.size() > 1 && path.back() == '/') return std::nullopt;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return AttributesOf(BaseName(path), info, path);
}

std::int32_t PosixDirectories::FreeSpace(const std::string& dir) {
  struct statvfs fs {};
  if (::statvfs(dir.empty() ? "." : dir.c_str(), &fs) != 0) return -1;
  return SaturatedFreeSpace(fs.f_bavail, fs.f_frsize);
}

std::int32_t SaturatedFreeSpace(std::uint64_t available_blocks, std::uint64_t block_size) {
  // Compared by division, so that the product itself cannot overflow.
  if (block_size != 0 && available_blocks > static_cast<std::uint64_t>(INT32_MAX) / block_size) {
    return INT32_MAX;
  }
  return static_cast<std::int32_t>(available_blocks * block_size);
}

std::vector<std::string> CaseSpellings(const std::string& name,
                                       const std::vector<std::string>& entries) {
  std::vector<std::string> spellings{name};
  for (const std::string& entry : entries) {
    if (entry != name && ::strcasecmp(entry.c_str(), name.c_str()) == 0) spellings.push_back(entry);
  }
  std::sort(spellings.begin() + 1, spellings.end());
  return spellings;
}

std::vector<std::string> PosixDirectories::NameSpellings(const std::string& dir,
                                                         const std::string& name) {
  std::vector<std::string> entries;
  std::unique_ptr<DIR, CloseDir> listing(::opendir(dir.empty() ? "." : dir.c_str()));
  if (listing) {
    while (const dirent* found = ::readdir(listing.get())) entries.push_back(found->d_name);
  }
  return CaseSpellings(name, entries);
}

bool PosixDirectories::Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace platform
