// SPDX-License-Identifier: GPL-2.0-or-later
// The directory services with DOS meaning, on real directories: the program's path as a shell
// finds it, the listing's order and attribute bytes, the attribute byte of a path, changes of
// directory and the saturated free space.
#include "directories.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dos_error.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::PosixDirectories;
using testing_support::TempDir;

// Changes the current directory and an environment variable for one test, and restores both.
class ProcessState {
 public:
  ProcessState() : cwd_(fs::current_path()) {
    if (const char* path = std::getenv("PATH")) path_ = path;
  }
  ~ProcessState() {
    fs::current_path(cwd_);
    if (path_) {
      ::setenv("PATH", path_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

 private:
  fs::path cwd_;
  std::optional<std::string> path_;
};

void Touch(const fs::path& path, const std::string& text = "") {
  std::ofstream(path, std::ios::binary) << text;
}

void MakeProgram(const fs::path& path) {
  Touch(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
}

TEST(ProgramPath, IsFoundAsAShellFindsIt) {
  ProcessState restore;
  TempDir root;
  const fs::path bin = root.path() / "bin", other = root.path() / "other";
  fs::create_directories(bin);
  fs::create_directories(other);
  MakeProgram(bin / "kelvane");
  Touch(other / "kelvane");  // not executable: a shell passes over it
  fs::create_symlink(bin / "kelvane", other / "link");
  fs::current_path(root.path());
  const std::string r = root.path().string();
  ::setenv("PATH", (other.string() + ":" + bin.string()).c_str(), 1);

  struct Case {
    std::string argv0;
    std::string path;
  };
  const Case cases[] = {
      {r + "/bin/kelvane", r + "/bin/kelvane"},  // absolute: as it is
      {"bin/kelvane", r + "/bin/kelvane"},       // relative: from the current directory
      {"kelvane", r + "/bin/kelvane"},           // bare: through PATH, skipping the non-program
      {"link", r + "/other/link"},               // a link is not resolved
      {"nowhere", "nowhere"},                    // not found: as given, so the directory is empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PosixDirectories(c.argv0).ProgramPath(), c.path) << c.argv0;
  }

  ::setenv("PATH", ("relative:" + bin.string()).c_str(), 1);  // an entry relative to the cwd
  fs::create_directories(root.path() / "relative");
  MakeProgram(root.path() / "relative" / "tool");
  EXPECT_EQ(PosixDirectories("tool").ProgramPath(), r + "/relative/tool");
  ::setenv("PATH", (":" + bin.string()).c_str(), 1);  // an empty entry is the current directory
  MakeProgram(root.path() / "here");
  EXPECT_EQ(PosixDirectories("here").ProgramPath(), r + "/here");
}

TEST(Search, ListsDotEntriesFirstThenByNameWithDosAttributes) {
  ProcessState restore;
  TempDir dir;
  const fs::path d = dir.path();
  fs::create_directory(d / "SUB");
  fs::create_directory(d / ".hidden");
  Touch(d / "b.wad", "12345");
  Touch(d / "a.dat", "1");
  Touch(d / "READONLY.TXT", "abc");
  fs::permissions(d / "READONLY.TXT", fs::perms::owner_read);
  Touch(d / ".profile", "xy");
  ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0666), 0);
  fs::create_symlink(d / "gone", d / "dangling");
  fs::create_symlink(d / "SUB", d / "linkdir");
  fs::current_path(d);

  const std::vector<platform::DirEntry> expected = {
      {".", 16, 0},        {"..", 16, 0},           {".hidden", 18, 0},
      {".profile", 34, 2}, {"READONLY.TXT", 33, 3}, {"SUB", 16, 0},
      {"a.dat", 32, 1},    {"b.wad", 32, 5},        {"dangling", 4, 0},
      {"linkdir", 16, 0},  {"pipe", 4, 0},
  };
  const auto entries = PosixDirectories("kelvane").Search();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].Name, expected[i].Name) << i;
    EXPECT_EQ(entries[i].Attr, expected[i].Attr) << entries[i].Name;
    EXPECT_EQ(entries[i].Size, expected[i].Size) << entries[i].Name;
  }
}

// Root reads every directory, so a search that must fail for want of read permission runs in
// a child that gives up root's rights first (an ordinary user keeps its own). The child lists
// `dir` and writes the entries' names and attribute bytes, one "NAME ATTR" a line.
std::string SearchAsAnOrdinaryUser(const fs::path& dir) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    constexpr uid_t kNobody = 65534;
    const bool entered = ::chdir(dir.c_str()) == 0;
    const bool ordinary = ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 &&
                                               ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
    std::string text = !entered ? "chdir failed" : !ordinary ? "cannot give up root" : "";
    if (text.empty()) {
      for (const auto& e : PosixDirectories("kelvane").Search()) {
        text += e.Name + " " + std::to_string(e.Attr) + "\n";
      }
    }
    ssize_t ignored = ::write(out[1], text.data(), text.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

TEST(Search, ADirectoryThatCannotBeReadStillListsTheWaysOut) {
  TempDir dir;
  const fs::path locked = dir.path() / "LOCKED";
  fs::create_directory(locked);
  Touch(locked / "inside");
  fs::create_directory(locked / "SUB");
  // Execute without read: the directory can be entered and its files opened, not listed. The
  // scratch directory above it lets the child through.
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(locked, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec |
                              fs::perms::others_exec);
  EXPECT_EQ(SearchAsAnOrdinaryUser(locked), ". 16\n.. 16\n");
  fs::permissions(locked / "inside", fs::perms::all);
  fs::permissions(locked, fs::perms::all);
  EXPECT_EQ(SearchAsAnOrdinaryUser(locked), ". 16\n.. 16\nSUB 16\ninside 32\n")
      << "the same directory, readable";
}

TEST(Search, ARemovedDirectoryStillListsTheWaysOutAndKeepsItsPath) {
  ProcessState restore;
  TempDir dir;
  const fs::path gone = dir.path() / "GONE";
  fs::create_directory(gone);
  fs::current_path(gone);
  PosixDirectories dirs("kelvane");
  ASSERT_EQ(dirs.CurrentDir(), gone.string());
  fs::remove(gone);
  const auto entries = dirs.Search();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, ".");
  EXPECT_EQ(entries[0].Attr, 16);
  EXPECT_EQ(entries[1].Name, "..");
  EXPECT_EQ(entries[1].Attr, 16);
  EXPECT_EQ(dirs.CurrentDir(), gone.string()) << "the path it had, not the root";
  dirs.ChangeDir(dir.path().string());
  EXPECT_EQ(dirs.CurrentDir(), dir.path().string());
}

TEST(Attributes, OfAPath) {
  TempDir dir;
  const fs::path d = dir.path();
  fs::create_directory(d / ".cache");
  Touch(d / "file");
  PosixDirectories dirs("kelvane");
  EXPECT_EQ(dirs.Attributes((d / "file").string()), 32);
  EXPECT_EQ(dirs.Attributes(d.string()), 16);
  EXPECT_EQ(dirs.Attributes((d / ".cache").string()), 18);
  // A path ending in its separator, as an empty browser row gives, has no attribute.
  EXPECT_EQ(dirs.Attributes((d / ".cache").string() + "/"), std::nullopt);
  EXPECT_EQ(dirs.Attributes("/"), 16);
  EXPECT_EQ(dirs.Attributes("/dev/null"), 4);
  EXPECT_EQ(dirs.Attributes((d / "missing").string()), std::nullopt);
}

TEST(ChangeDir, MovesTheCurrentDirectoryOrFailsWithThePathError) {
  ProcessState restore;
  TempDir dir;
  fs::create_directory(dir.path() / "in");
  Touch(dir.path() / "file");
  PosixDirectories dirs("kelvane");
  dirs.ChangeDir((dir.path() / "in").string());
  EXPECT_EQ(dirs.CurrentDir(), (dir.path() / "in").string());
  dirs.ChangeDir("..");
  EXPECT_EQ(dirs.CurrentDir(), dir.path().string());
  for (const std::string target : {"missing", "file"}) {
    try {
      dirs.ChangeDir(target);
      ADD_FAILURE() << target << " was entered";
    } catch (const platform::RuntimeError& error) {
      EXPECT_EQ(error.Code(), 3) << target;
    }
  }
  dirs.ChangeDir("/");
  EXPECT_EQ(dirs.CurrentDir(), "/");
}

TEST(FreeSpace, IsSaturatedBeforeItCouldWrap) {
  struct Case {
    std::uint64_t blocks, block_size;
    std::int32_t free;
  };
  const Case cases[] = {
      {0, 4096, 0},
      {100, 4096, 409600},
      {524287, 4096, 2147479552},            // just below the limit
      {524288, 4096, 2147483647},            // 2^31 bytes: one past the limit
      {2147483647, 1, 2147483647},           // exactly the limit
      {1ull << 40, 1ull << 30, 2147483647},  // a product that would overflow 64 bits
      {5, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SaturatedFreeSpace(c.blocks, c.block_size), c.free)
        << c.blocks << " x " << c.block_size;
  }
  EXPECT_GE(PosixDirectories("kelvane").FreeSpace(""), 0);
  // The file system of the directory asked for, not the current one's: /proc has no free space.
  EXPECT_EQ(PosixDirectories("kelvane").FreeSpace("/proc/"), 0);
  EXPECT_EQ(PosixDirectories("kelvane").FreeSpace("/no/such/directory/"), -1);
}

}  // namespace

namespace {

TEST(NameSpellings, AreTheNameFirstThenTheOtherCasesInNameOrder) {
  TempDir dir;
  for (const char* name : {"doom1.wad", "DOOM1.WAD", "Doom1.Wad", "DOOM1.WAD.BAK", "DOOM.WAD"}) {
    std::ofstream(dir.path() / name) << "x";
  }
  PosixDirectories dirs("kelvane");
  using Names = std::vector<std::string>;
  EXPECT_EQ(dirs.NameSpellings(dir.dir(), "DOOM1.WAD"),
            (Names{"DOOM1.WAD", "Doom1.Wad", "doom1.wad"}));
  EXPECT_EQ(dirs.NameSpellings(dir.dir(), "ORIGDOOM.DAT"), Names{"ORIGDOOM.DAT"});
  EXPECT_EQ(dirs.NameSpellings(dir.dir() + "missing/", "x"), Names{"x"});
}

TEST(Exists, NamesEveryKindOfEntryAndALinkThatPointsNowhere) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  PosixDirectories dirs("kelvane");
  EXPECT_TRUE(dirs.Exists(dir.dir() + "file"));
  EXPECT_TRUE(dirs.Exists(dir.dir() + "sub"));
  EXPECT_TRUE(dirs.Exists(dir.dir() + "dangling"));
  EXPECT_FALSE(dirs.Exists(dir.dir() + "gone"));
  EXPECT_FALSE(dirs.Exists(dir.dir() + "gone/file"));
}

}  // namespace
