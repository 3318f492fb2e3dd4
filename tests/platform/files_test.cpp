// SPDX-License-Identifier: GPL-2.0-or-later
// The file services with DOS meaning, on real files in a scratch directory: the error numbers
// of the run-time report, read-only files refused even for root, nothing but regular files
// opened (a FIFO must not hang the open), reads and writes and their short ends.
#include "files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos_error.h"
#include "temp_dir.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;
using platform::PosixFiles;
using platform::RuntimeError;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error.Code();
  }
  return 0;
}

class FilesTest : public testing::Test {
 protected:
  TempDir dir;
  PosixFiles files;
  std::string Path(const std::string& name) const { return dir.dir() + name; }
  // The temporary files of `path`.
  std::vector<fs::path> Temporaries(const std::string& path) const {
    const std::string prefix = fs::path(platform::TemporaryPrefix(path)).filename();
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
  }
};

TEST_F(FilesTest, OpenAndCreateFailWithTheDosErrorNumbers) {
  WriteText(Path("readonly.bin"), "keep");
  fs::permissions(Path("readonly.bin"), fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(Path("sub"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0666), 0);
  WriteText(Path("plain"), "x");
  struct Case {
    std::string path;
    int open_error;
    int create_error;
  };
  const Case cases[] = {
      {Path("missing.wad"), 2, 0},
      {Path("nodir/missing.wad"), 3, 3},
      {Path("plain/below"), 3, 3},  // a file where a directory should be
      {Path("sub"), 5, 5},
      {Path("fifo"), 5, 5},          // refused without waiting for a writer
      {Path("readonly.bin"), 5, 5},  // no write bit: refused even for root
      {"", 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ErrorOf([&] { files.Open(c.path); }), c.open_error);
    EXPECT_EQ(files.TryOpen(c.path) == nullptr, c.open_error != 0);
    EXPECT_EQ(ErrorOf([&] { files.Create(c.path); }), c.create_error);
  }
  EXPECT_EQ(ReadText(Path("readonly.bin")), "keep") << "a refused Create leaves the file as it was";
}

// A new file takes its name only at its Commit; until then the name keeps what it had, and one
// given up leaves nothing behind.
TEST_F(FilesTest, CreateReplacesTheFileOnlyAtCommit) {
  WriteText(Path("a.dat"), "old contents");
  fs::permissions(Path("a.dat"), fs::perms::owner_read | fs::perms::owner_write);
  {
    auto file = files.Create(Path("a.dat"));
    EXPECT_EQ(file->Size(), 0);
    file->Write("given up", 8);
    EXPECT_EQ(ReadText(Path("a.dat")), "old contents");
  }
  EXPECT_EQ(ReadText(Path("a.dat")), "old contents");
  {
    auto file = files.Create(Path("a.dat"));
    file->Write("new", 3);
    const std::vector<fs::path> temporaries = Temporaries(Path("a.dat"));
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_EQ(ReadText(temporaries[0]), "new");
    file->Commit();
    EXPECT_EQ(ReadText(Path("a.dat")), "new");
  }
  EXPECT_EQ(ReadText(Path("a.dat")), "new");
  EXPECT_EQ(fs::status(Path("a.dat")).permissions(), fs::perms::owner_read | fs::perms::owner_write)
      << "the replaced file's permissions carry over";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"a.dat"});
}

// The temporary files of a name begin alike, hidden, short, in the same directory, and each has
// a name of its own. One that an interrupted write left behind is removed by the next write of
// that name; one that a writer still holds (here in another process) stays.
TEST_F(FilesTest, TemporaryNamesAreOwnPerWriterAndLeftoversGo) {
  const std::string prefix = platform::TemporaryPrefix(Path("ORIGDOOM.DAT"));
  EXPECT_EQ(prefix, platform::TemporaryPrefix(Path("ORIGDOOM.DAT")));
  EXPECT_NE(prefix, platform::TemporaryPrefix(Path("ORIGDOOM.DAC")));
  EXPECT_EQ(fs::path(prefix + "x").parent_path(), dir.path());
  EXPECT_EQ(fs::path(prefix + "x").filename().string().front(), '.');
  EXPECT_LT(platform::TemporaryPrefix(Path(std::string(255, 'x'))).size() - dir.dir().size(), 32u);
  EXPECT_EQ(platform::TemporaryPrefix("A.DAT").find('/'), std::string::npos);

  const std::string left = prefix + "killed.tmp";
  const std::string held = prefix + "held.tmp";
  WriteText(left, "left by a kill");
  WriteText(held, "being written");
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open(held.c_str(), O_RDWR);
    char byte = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1 || ::read(release[0], &byte, 1) != 1) _exit(1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  {
    auto file = files.Create(Path("ORIGDOOM.DAT"));
    EXPECT_EQ(file->Size(), 0);
    file->Write("whole", 5);
    file->Commit();
  }
  EXPECT_EQ(ReadText(Path("ORIGDOOM.DAT")), "whole");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(ReadText(held), "being written");
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  for (const int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);

  WriteText(left, "left again");
  { auto given_up = files.Create(Path("ORIGDOOM.DAT")); }
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(held)) << "its writer is gone";
  EXPECT_EQ(ReadText(Path("ORIGDOOM.DAT")), "whole");
  EXPECT_EQ(Temporaries(Path("ORIGDOOM.DAT")), std::vector<fs::path>{});
}

// The exclusive lock is one flock: a second descriptor of the same file cannot take it while the
// first holds it, and can once it is given back.
TEST_F(FilesTest, LockIsAnExclusiveFlock) {
  WriteText(Path("w.wad"), "0123");
  auto file = files.Open(Path("w.wad"));
  const auto try_lock = [&] {
    const int fd = ::open(Path("w.wad").c_str(), O_RDONLY);
    const bool got = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return got;
  };
  {
    const platform::ExclusiveLock lock(*file);
    EXPECT_FALSE(try_lock());
  }
  EXPECT_TRUE(try_lock());
}

TEST_F(FilesTest, OpenReadsAndWritesInPlace) {
  WriteText(Path("w.wad"), "0123456789");
  {
    auto file = files.Open(Path("w.wad"));
    EXPECT_EQ(file->Size(), 10);
    file->Seek(4);
    char buffer[3] = {};
    EXPECT_EQ(file->Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "456");
    EXPECT_EQ(file->Position(), 7);
    file->Seek(2);
    file->Write("ab", 2);
    EXPECT_EQ(file->Position(), 4);
    EXPECT_EQ(file->Size(), 10);
  }
  EXPECT_EQ(ReadText(Path("w.wad")), "01ab456789");
}

TEST_F(FilesTest, ReadGivesTheCountAtTheEnd) {
  WriteText(Path("short"), "xy");
  auto file = files.Open(Path("short"));
  char buffer[8];
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 2u);
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 0u);
  file->Seek(1);
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 1u);
  EXPECT_EQ(buffer[0], 'y');
}

TEST(DosErrorFromErrno, MapsTheSystemErrorsToTheReportNumbers) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {ENFILE, 4},   {EACCES, 5},
      {EISDIR, 5}, {EPERM, 5},   {EROFS, 5},        {ENOSPC, 101}, {EDQUOT, 101}, {ENOMEM, 203},
  };
  for (const auto& [error, dos] : cases)
    EXPECT_EQ(platform::DosErrorFromErrno(error), dos) << error;
}

}  // namespace
