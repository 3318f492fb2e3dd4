// SPDX-License-Identifier: GPL-2.0-or-later
// A game directory for one test: a WAD built by the KELVANE WAD builder under the name the
// editor opens, on the memory disk (or, for the tests of the real lock, on real files in a
// temporary directory), and a Kelvane whose state is set as the start-up and the sample search
// would leave it (ProgDir, WadName, Shareware, SoundOffset, the sound table). The fakes also keep a
// copy of the screen at every key read and every timed wait, so that a test can see a prompt or a
// timed message that is erased again before the operation returns, and the file services note
// every write (with whether the file's lock was held) and can fail one as a full disk does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "files.h"
#include "game_wad.h"
#include "kelvane.h"
#include "kelvane_wad.h"
#include "memory_disk.h"
#include "screen_text.h"
#include "temp_dir.h"
#include "text_screen.h"
#include "wad_builder.h"

namespace soundfiles_test {

using wadtools::Bytes;
using wadtools::WadKind;

inline constexpr WadKind kAllKinds[] = {WadKind::kShareware099, WadKind::kShareware110,
                                        WadKind::kCommercial};

std::string KindName(WadKind kind);

// The WAD of each kind, built once per test program.
using testing_support::GameWad;

class SnapshotKeyboard : public testing_support::ScriptedKeyboard {
 public:
  explicit SnapshotKeyboard(const platform::TextScreen& screen) : screen_(screen) {}
  std::uint8_t ReadKey() override;
  std::vector<platform::TextScreen> at_key;  // the screen as it was when each key was read
  std::function<void()> on_key;              // called at each key read, when set

 private:
  const platform::TextScreen& screen_;
};

class SnapshotClock : public testing_support::RecordingClock {
 public:
  explicit SnapshotClock(const platform::TextScreen& screen) : screen_(screen) {}
  void Delay(int milliseconds) override;
  std::vector<platform::TextScreen> at_delay;  // the screen as it was at each wait
  std::function<void()> on_delay;              // called at each wait, when set

 private:
  const platform::TextScreen& screen_;
};

// The game's file services, with a record of the writes made to each path and of the new files
// committed. A write can be made to fail as on a full disk (101), before any of it is written.
class RecordingFiles : public platform::Files {
 public:
  explicit RecordingFiles(platform::Files& real) : real_(real) {}
  std::unique_ptr<platform::File> Open(const std::string& path) override;
  std::unique_ptr<platform::NewFile> Create(const std::string& path) override;
  void Remove(const std::string& path) override;
  std::vector<std::size_t> WritesTo(const std::string& path) const;

  struct WriteRecord {
    std::string path;  // for a new file, its final name
    std::size_t size;
    bool locked;  // the file's exclusive lock was held
  };
  std::vector<WriteRecord> writes;
  std::vector<std::string> committed;  // the final names of the new files, in commit order
  std::vector<std::string> synced;     // the paths of the files synced, in order
  int fail_write = 0;                  // the write (counted from 1 over all files) that fails
  std::function<void()> on_lock;       // called just before a file's lock is taken, when set
  std::function<void(const std::string& path)> on_read;    // called after each read, when set
  std::function<void(const std::string& path)> on_commit;  // called before each commit, when set

  // Notes a write; throws 101 when it is the one that fails.
  void Note(const std::string& path, std::size_t size, bool locked);
  void NoteSync(const std::string& path);

 private:
  platform::Files& real_;
};

// Where a game's files are: in memory, or on real files (for what only a real file shows, such
// as the flock that another program sees).
enum class Disk { kMemory, kReal };

// The game's directory: dir() ends in "/", path() does not.
struct GameDir {
  std::string dir() const { return path_ + "/"; }
  std::filesystem::path path() const { return path_; }
  std::string path_;
};

struct Game {
  explicit Game(WadKind kind, Disk where = Disk::kMemory);

  // The test's access to the game's files, on the game's disk.
  Bytes Read(const std::filesystem::path& path) const;
  void Write(const std::filesystem::path& path, const Bytes& bytes);
  void MakeReadOnly(const std::filesystem::path& path);
  bool Exists(const std::filesystem::path& path);
  void MakeDirectory(const std::filesystem::path& path);
  // The current directory of the game's directory services.
  void ChangeDir(const std::filesystem::path& path);

  // The WAD's bytes as they are on disk now.
  Bytes Wad() const;
  // The WAD's bytes as they were built.
  const Bytes& Original() const { return built.bytes; }
  // Offsets of the regions as the sound table gives them.
  std::int64_t End49() const;
  std::int64_t DacStart() const { return End49() + kelvane::kCommercialGap; }
  std::int64_t End61() const;
  // The names in the game directory, sorted.
  std::vector<std::string> Names() const;

  WadKind kind;
  const wadtools::BuiltWad& built;
  Disk where;

 private:
  std::unique_ptr<testing_support::TempDir> temp_;  // with Disk::kReal
  testing_support::MemoryDisk disk_;                // with Disk::kMemory
  platform::PosixFiles posix_files_;
  std::unique_ptr<platform::PosixDirectories> posix_dirs_;

 public:
  GameDir dir;
  std::string wad_path;
  RecordingFiles files;
  testing_support::TestDirectories dirs;
  platform::TextScreen screen;
  SnapshotKeyboard keys{screen};
  SnapshotClock clock{screen};
  testing_support::RecordingPortBus ports;
  kelvane::Kelvane k;
};

// What a later start of the program on the game's directory did: a fresh editor on the same
// files and directories, from the title line to the backup, started with "-d".
struct LaterStart {
  int end_code = -1;      // the code of the ProgramEnd, -1 when the start-up went through
  int runtime_error = 0;  // the number of the run-time error that ended it, 0 for none
  bool asked_backup = false;
  std::string screen;                      // the screen's rows, each ended by a line end
  std::vector<kelvane::SoundPlace> table;  // the sounds found, 1 to SoundCount
};
LaterStart StartAgain(Game& game, const std::string& keys);
// The sounds as the builder laid them out in the WAD of `kind`.
std::vector<kelvane::SoundPlace> BuiltTable(WadKind kind);

// Whether the WAD was changed by exactly `changes` journal transactions so far: each made its
// journal (a new file committed beside the WAD), synced the WAD, and removed the journal.
testing::AssertionResult Transactions(Game& game, std::size_t changes);

using wadtools::Slice;
// A deterministic byte pattern of `count` bytes, different for each `seed`.
Bytes Pattern(std::size_t count, std::uint8_t seed);
// `count` bytes of the WAD as it is now from `offset`, with the samples of every sound of the
// table in that range changed to a pattern that never holds 0: a soundfile as one saved after
// replacements would be, which keeps every sound where the table has it.
Bytes WithNewSamples(const Game& game, std::int64_t offset, std::size_t count, std::uint8_t seed);
// The characters of `length` cells of `row` from `column` on.
using testing_support::Span;

}  // namespace soundfiles_test
