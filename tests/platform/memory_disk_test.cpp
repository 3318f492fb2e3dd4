// SPDX-License-Identifier: GPL-2.0-or-later
// The memory disk that the in-process tests run on answers as the real file and directory
// services do: the same cases run on PosixFiles and PosixDirectories over a temporary directory
// and on MemoryDisk, and must give the same answers, so that a test on the fake tests what the
// program does on a real disk.
#include "memory_disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "current_directory.h"
#include "directories.h"
#include "dos_error.h"
#include "files.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A game directory on the real services.
struct RealDisk {
  testing_support::TempDir temp;
  testing_support::CurrentDirectory here;
  platform::PosixFiles files_;
  platform::PosixDirectories dirs_{temp.dir() + "kelvane"};
  platform::Files& files() { return files_; }
  platform::Directories& dirs() { return dirs_; }
  std::string dir() const { return temp.dir(); }
  void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void MakeDirectory(const std::string& path) { std::filesystem::create_directory(path); }
  void MakeReadOnly(const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0444), 0); }
};

// The same on the memory disk.
struct FakeDisk {
  testing_support::GameDisk disk;
  platform::Files& files() { return disk; }
  platform::Directories& dirs() { return disk; }
  std::string dir() const { return disk.dir(); }
  void Write(const std::string& path, const Bytes& bytes) { disk.WriteFile(path, bytes); }
  void MakeDirectory(const std::string& path) { disk.MakeDirectory(path); }
  void MakeReadOnly(const std::string& path) { disk.SetReadOnly(path, true); }
};

template <class Disk>
class BothDisks : public testing::Test {
 protected:
  // The DOS error of opening `path`, 0 when it opens.
  int OpenError(const std::string& path) {
    try {
      d.files().Open(path);
    } catch (const platform::RuntimeError& error) {
      return error.Code();
    }
    return 0;
  }
  int CreateError(const std::string& path) {
    try {
      d.files().Create(path);
    } catch (const platform::RuntimeError& error) {
      return error.Code();
    }
    return 0;
  }
  // The names of the temporary files of `path` in the game directory.
  std::vector<std::string> Temporaries(const std::string& path) {
    const std::string prefix = platform::TemporaryPrefix(path).substr(d.dir().size());
    d.dirs().ChangeDir(d.dir());
    std::vector<std::string> names;
    for (const platform::DirEntry& e : d.dirs().Search()) {
      if (e.Name.starts_with(prefix)) names.push_back(e.Name);
    }
    return names;
  }
  Bytes Contents(const std::string& path) {
    const auto file = d.files().Open(path);
    Bytes bytes(static_cast<std::size_t>(file->Size()));
    if (!bytes.empty()) file->Read(bytes.data(), bytes.size());
    return bytes;
  }

  Disk d;
};

using Disks = testing::Types<RealDisk, FakeDisk>;
class DiskNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, RealDisk> ? "Posix" : "Memory";
  }
};
TYPED_TEST_SUITE(BothDisks, Disks, DiskNames);

TYPED_TEST(BothDisks, OpenTakesRegularFilesOnlyWithTheDosErrors) {
  auto& d = this->d;
  d.Write(d.dir() + "FILE", {1, 2, 3});
  d.Write(d.dir() + "RO", {4});
  d.MakeReadOnly(d.dir() + "RO");
  d.MakeDirectory(d.dir() + "SUB");
  EXPECT_EQ(this->OpenError(d.dir() + "FILE"), 0);
  EXPECT_EQ(this->Contents(d.dir() + "FILE"), (Bytes{1, 2, 3}));
  EXPECT_EQ(this->OpenError(d.dir() + "MISSING"), 2);
  EXPECT_EQ(this->OpenError(d.dir() + "NODIR/FILE"), 3);
  EXPECT_EQ(this->OpenError(d.dir() + "SUB"), 5);
  EXPECT_EQ(this->OpenError(d.dir() + "RO"), 5);
  EXPECT_EQ(this->OpenError(""), 2);
}

TYPED_TEST(BothDisks, ANewFileTakesItsNameOnlyAtItsCommit) {
  auto& d = this->d;
  const std::string path = d.dir() + "NEW.DAT";
  const std::string left = platform::TemporaryPrefix(path) + "left.tmp";
  const std::string other = platform::TemporaryPrefix(d.dir() + "OTHER.DAT") + "left.tmp";
  d.Write(path, {9});
  d.Write(left, {7, 7});  // left by interrupted writes
  d.Write(other, {8});
  {
    const auto file = d.files().Create(path);
    file->Write("abc", 3);
    EXPECT_EQ(this->Contents(path), (Bytes{9}));
    EXPECT_FALSE(d.dirs().Exists(left));
    EXPECT_TRUE(d.dirs().Exists(other)) << "another name's is left alone";
    EXPECT_EQ(this->Temporaries(path).size(), 1u);
    file->Commit();
  }
  EXPECT_EQ(this->Contents(path), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(this->Temporaries(path), std::vector<std::string>{});
  {
    const auto file = d.files().Create(path);
    file->Write("xyz!", 4);
  }
  EXPECT_EQ(this->Contents(path), (Bytes{'a', 'b', 'c'})) << "no commit, no change";
  EXPECT_EQ(this->Temporaries(path), std::vector<std::string>{});

  d.MakeDirectory(d.dir() + "SUB");
  d.Write(d.dir() + "RO", {4});
  d.MakeReadOnly(d.dir() + "RO");
  EXPECT_EQ(this->CreateError(d.dir() + "NODIR/NEW"), 3);
  EXPECT_EQ(this->CreateError(d.dir() + "SUB"), 5);
  EXPECT_EQ(this->CreateError(d.dir() + "RO"), 5);
}

// Two writers of one name at once (two programs saving the same soundfile) each write their own
// temporary file: each commit names the whole file of its writer, and neither writer's file is
// taken for one that a kill left behind.
TYPED_TEST(BothDisks, TwoNewFilesOfOneNameKeepTheirOwnBytes) {
  auto& d = this->d;
  const std::string path = d.dir() + "ORIGDOOM.DAT";
  const auto first = d.files().Create(path);
  first->Write("first", 5);
  const auto second = d.files().Create(path);
  second->Write("second!", 7);
  first->Write("+", 1);
  first->Commit();
  EXPECT_EQ(this->Contents(path), (Bytes{'f', 'i', 'r', 's', 't', '+'}));
  second->Commit();
  EXPECT_EQ(this->Contents(path), (Bytes{'s', 'e', 'c', 'o', 'n', 'd', '!'}));
  d.dirs().ChangeDir(d.dir());
  std::vector<std::string> names;
  for (const platform::DirEntry& e : d.dirs().Search()) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "ORIGDOOM.DAT"}));
}

// What the WAD's journal asks of the files: a sync, a size cut or grown with zero bytes, and a
// removal after which an open file keeps its bytes; a name that is not there is no failure.
TYPED_TEST(BothDisks, FilesAreSyncedCutGrownAndRemoved) {
  auto& d = this->d;
  const std::string path = d.dir() + "W.WAD";
  d.Write(path, {1, 2, 3, 4, 5});
  {
    const auto file = d.files().Open(path);
    file->SetSize(2);
    file->Sync();
    EXPECT_EQ(file->Size(), 2);
    file->SetSize(4);
    file->Seek(3);
    file->Write("\x09", 1);
    file->Sync();
  }
  EXPECT_EQ(this->Contents(path), (Bytes{1, 2, 0, 9}));
  {
    const auto file = d.files().Open(path);
    d.files().Remove(path);
    EXPECT_FALSE(d.dirs().Exists(path));
    EXPECT_EQ(this->OpenError(path), 2);
    Bytes bytes(4);
    EXPECT_EQ(file->Read(bytes.data(), bytes.size()), 4u);
    EXPECT_EQ(bytes, (Bytes{1, 2, 0, 9}));
  }
  d.files().Remove(path);
  d.files().Remove(d.dir() + "NODIR/W.WAD");
  d.MakeDirectory(d.dir() + "SUB");
  try {
    d.files().Remove(d.dir() + "SUB");
    ADD_FAILURE() << "a directory was removed";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Code(), 5);
  }
  EXPECT_TRUE(d.dirs().Exists(d.dir() + "SUB"));
}

TYPED_TEST(BothDisks, TheListingIsDotsFirstThenByNameWithDosAttributes) {
  auto& d = this->d;
  d.Write(d.dir() + "b", {1, 2, 3});
  d.Write(d.dir() + ".h", {1});
  d.Write(d.dir() + "R", {1, 2});
  d.MakeReadOnly(d.dir() + "R");
  d.MakeDirectory(d.dir() + "A");
  d.MakeDirectory(d.dir() + "A/IN");
  d.dirs().ChangeDir(d.dir() + "A");
  EXPECT_EQ(d.dirs().CurrentDir() + "/", d.dir() + "A/");
  d.dirs().ChangeDir("..");
  EXPECT_EQ(d.dirs().CurrentDir() + "/", d.dir());
  std::vector<std::string> listed;
  for (const platform::DirEntry& e : d.dirs().Search()) {
    listed.push_back(e.Name + " " + std::to_string(e.Attr) + " " + std::to_string(e.Size));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{". 16 0", ".. 16 0", ".h 34 1", "A 16 0", "R 33 2",
                                              "b 32 3"}));
  EXPECT_EQ(d.dirs().Attributes(d.dir() + "A"), std::uint8_t{16});
  EXPECT_EQ(d.dirs().Attributes(d.dir() + "R"), std::uint8_t{33});
  EXPECT_EQ(d.dirs().Attributes(d.dir() + "A/"), std::nullopt);
  EXPECT_EQ(d.dirs().Attributes(d.dir() + "MISSING"), std::nullopt);
  try {
    d.dirs().ChangeDir(d.dir() + "MISSING");
    ADD_FAILURE() << "changed into a missing directory";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Code(), 3);
  }
}

TYPED_TEST(BothDisks, NamesAreFoundUnderAnyCaseAndExistAsGiven) {
  auto& d = this->d;
  for (const char* name : {"doom1.wad", "DOOM1.WAD", "Doom1.Wad", "DOOM.WAD"}) {
    d.Write(d.dir() + name, {1});
  }
  using Names = std::vector<std::string>;
  EXPECT_EQ(d.dirs().NameSpellings(d.dir(), "DOOM1.WAD"),
            (Names{"DOOM1.WAD", "Doom1.Wad", "doom1.wad"}));
  EXPECT_EQ(d.dirs().NameSpellings(d.dir(), "dOOm1.wAD"),
            (Names{"dOOm1.wAD", "DOOM1.WAD", "Doom1.Wad", "doom1.wad"}));
  EXPECT_EQ(d.dirs().NameSpellings(d.dir() + "missing/", "x"), Names{"x"});
  EXPECT_TRUE(d.dirs().Exists(d.dir() + "Doom1.Wad"));
  EXPECT_FALSE(d.dirs().Exists(d.dir() + "DOOM1.wad"));
  EXPECT_FALSE(d.dirs().Exists(""));
}

}  // namespace
