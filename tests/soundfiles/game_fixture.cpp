// SPDX-License-Identifier: GPL-2.0-or-later
#include "game_fixture.h"

#include <algorithm>

#include "dos_error.h"
#include "journal_storage.h"

namespace soundfiles_test {

// Sets up a game directory with a built WAD and a Kelvane on top of it, either in a real temporary
// directory or on an in-memory disk, and records what the program does there. Files opened or
// created through RecordingFiles come wrapped, so writes, syncs and commits land in shared lists
// and hooks can step in at chosen moments. Game's own Read and Write go straight to the disk and
// leave no records. StartAgain runs a second program over the same files, and its actions join the
// same lists.
std::string KindName(WadKind kind) {
  switch (kind) {
    case WadKind::kShareware099:
      return "Shareware099";
    case WadKind::kShareware110:
      return "Shareware110";
    case WadKind::kCommercial:
      break;
  }
  return "Commercial";
}

// The screen is saved before the hook runs and before a key is taken, so at_key shows what the
// user saw when asked, even if the read then throws. The hook can act as another program during
// the wait.
std::uint8_t SnapshotKeyboard::ReadKey() {
  at_key.push_back(screen_);
  if (on_key) on_key();
  return ScriptedKeyboard::ReadKey();
}

void SnapshotClock::Delay(int milliseconds) {
  at_delay.push_back(screen_);
  if (on_delay) on_delay();
  RecordingClock::Delay(milliseconds);
}

namespace {

// Forwards to the real file and notes each write with the lock state.
template <class Base, class Real>
class Recording : public Base {
 public:
  Recording(std::unique_ptr<Real> real, std::string path, RecordingFiles& owner)
      : real_(std::move(real)), path_(std::move(path)), owner_(owner) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t got = real_->Read(buffer, count);
    // Runs after the read, so whatever the hook changes on disk is not in this buffer.
    if (owner_.on_read) owner_.on_read(path_);
    return got;
  }
  void Write(const void* buffer, std::size_t count) override {
    // Noted first: when Note throws, nothing of this write reaches the real file.
    owner_.Note(path_, count, locked_);
    real_->Write(buffer, count);
  }
  void Seek(std::int64_t position) override { real_->Seek(position); }
  std::int64_t Position() override { return real_->Position(); }
  std::int64_t Size() override { return real_->Size(); }
  void Sync() override {
    owner_.NoteSync(path_);
    real_->Sync();
  }
  void SetSize(std::int64_t size) override { real_->SetSize(size); }
  void Lock() override {
    // Runs while the lock is not yet taken, so the hook can still change the file as another
    // program would.
    if (owner_.on_lock) owner_.on_lock();
    real_->Lock();
    // Set only once the real lock has succeeded, so a write is never noted as locked after a
    // failed attempt.
    locked_ = true;
  }
  void Unlock() override {
    real_->Unlock();
    locked_ = false;
  }

 protected:
  std::unique_ptr<Real> real_;
  std::string path_;
  RecordingFiles& owner_;
  bool locked_ = false;
};

using RecordingFile = Recording<platform::File, platform::File>;

class RecordingNewFile : public Recording<platform::NewFile, platform::NewFile> {
 public:
  using Recording::Recording;
  void Commit() override {
    if (owner_.on_commit) owner_.on_commit(path_);
    real_->Commit();
    // Listed after the real commit, so a commit that throws, in the hook or in the file, does not
    // appear.
    owner_.committed.push_back(path_);
  }
};

}  // namespace

// Counts writes from 1 across all files together, so fail_write = 2 hits the second write
// whichever file it goes to, and 0 hits none. The failing write is recorded before the throw, and
// later ones pass again.
void RecordingFiles::Note(const std::string& path, std::size_t size, bool locked) {
  writes.push_back({path, size, locked});
  if (static_cast<int>(writes.size()) == fail_write) throw platform::RuntimeError(platform::kShortWrite);
}

std::unique_ptr<platform::File> RecordingFiles::Open(const std::string& path) {
  return std::make_unique<RecordingFile>(real_.Open(path), path, *this);
}

std::unique_ptr<platform::NewFile> RecordingFiles::Create(const std::string& path) {
  return std::make_unique<RecordingNewFile>(real_.Create(path), path, *this);
}

void RecordingFiles::Remove(const std::string& path) { real_.Remove(path); }

void RecordingFiles::NoteSync(const std::string& path) { synced.push_back(path); }

// Sizes come in the order of writing, a failed write included; the path must match the string
// given to Open or Create exactly.
std::vector<std::size_t> RecordingFiles::WritesTo(const std::string& path) const {
  std::vector<std::size_t> sizes;
  for (const WriteRecord& write : writes) {
    if (write.path == path) sizes.push_back(write.size);
  }
  return sizes;
}

// temp_ is set only for Disk::kReal, and the other methods test it to choose between the real and
// the in-memory disk. Kelvane's fields are filled in by hand because StartUp is not run here.
Game::Game(WadKind kind_, Disk where_)
    : kind(kind_),
      built(GameWad(kind_)),
      where(where_),
      temp_(where_ == Disk::kReal ? std::make_unique<testing_support::TempDir>() : nullptr),
      disk_("/game/kelvane"),
      posix_dirs_(temp_ ? std::make_unique<platform::PosixDirectories>(temp_->dir() + "kelvane")
                        : nullptr),
      dir{temp_ ? temp_->path().string() : "/game"},
      wad_path(dir.dir() + (kind_ == WadKind::kCommercial ? "doom.wad" : "doom1.wad")),
      files(temp_ ? static_cast<platform::Files&>(posix_files_) : disk_),
      dirs(temp_ ? static_cast<platform::Directories&>(*posix_dirs_) : disk_,
           dir.dir() + "kelvane"),
      k({files, dirs, screen, keys, clock, ports}, {}) {
  if (!temp_) disk_.MakeDirectory("/game");
  Write(wad_path, built.bytes);
  k.ProgDir = dir.dir();
  k.WadName = kind == WadKind::kCommercial ? "doom.wad" : "doom1.wad";
  k.Shareware = kind != WadKind::kCommercial;
  k.SoundOffset = static_cast<std::int32_t>(wadtools::SoundOffsetOf(kind));
  k.Sounds.SoundCount = static_cast<std::uint8_t>(wadtools::SoundCountOf(kind));
  // Every entry gets a name, but those beyond SoundCount get no position or length.
  for (int n = 1; n <= kelvane::kTotalSoundCount; ++n) {
    k.Sounds[n].Name = "Sound " + std::to_string(n);
    if (n <= k.Sounds.SoundCount) {
      k.Sounds[n].Position = built.layout.Position(n);
      k.Sounds[n].Length = built.layout.Length(n);
    }
  }
  k.Sounds[1].Name = "Pistol";
}

Bytes Game::Read(const std::filesystem::path& path) const {
  return temp_ ? wadtools::ReadFileBytes(path) : disk_.FileBytes(path.string());
}

void Game::Write(const std::filesystem::path& path, const Bytes& bytes) {
  if (temp_) {
    wadtools::WriteFileBytes(path, bytes);
  } else {
    disk_.WriteFile(path.string(), bytes);
  }
}

void Game::MakeReadOnly(const std::filesystem::path& path) {
  if (temp_) {
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  } else {
    disk_.SetReadOnly(path.string(), true);
  }
}

// symlink_status does not follow links, so a dangling link still counts as existing.
bool Game::Exists(const std::filesystem::path& path) {
  return temp_ ? std::filesystem::exists(std::filesystem::symlink_status(path))
               : disk_.Exists(path.string());
}

void Game::MakeDirectory(const std::filesystem::path& path) {
  if (temp_) {
    std::filesystem::create_directories(path);
  } else {
    disk_.MakeDirectory(path.string());
  }
}

void Game::ChangeDir(const std::filesystem::path& path) { dirs.ChangeDir(path.string()); }

Bytes Game::Wad() const { return Read(wad_path); }

// Offset of the last sample byte of sound 49, as samples start at Position + 1: position 1000 and
// length 50 give 1050. The sum is widened to 64 bits first.
std::int64_t Game::End49() const {
  return std::int64_t{k.Sounds[49].Position} + k.Sounds[49].Length;
}

std::int64_t Game::End61() const {
  return std::int64_t{k.Sounds[61].Position} + k.Sounds[61].Length;
}

std::vector<std::string> Game::Names() const {
  return temp_ ? temp_->Names() : disk_.Names(dir.path().string());
}

// Screen, keyboard and clock are new, while files, directories and ports are the game's, so hooks
// and fail_write still apply. Only ProgramEnd and RuntimeError are caught; the screen and sound
// table are collected after either one too.
LaterStart StartAgain(Game& game, const std::string& keys) {
  platform::TextScreen screen;
  testing_support::ScriptedKeyboard keyboard;
  testing_support::RecordingClock clock;
  keyboard.Type(keys);
  kelvane::Kelvane k({game.files, game.dirs, screen, keyboard, clock, game.ports}, {"-d"});
  LaterStart result;
  try {
    k.StartUp();
  } catch (const kelvane::ProgramEnd& end) {
    result.end_code = end.Code;
  } catch (const platform::RuntimeError& error) {
    result.runtime_error = error.Code();
  }
  for (int row = 1; row <= platform::TextScreen::kRows; ++row) {
    result.screen += screen.RowText(row) + "\n";
  }
  // Looks at the final screen only, so a question that has been cleared or scrolled away is not
  // seen.
  result.asked_backup = result.screen.find("Proceed? [Y/N]:") != std::string::npos;
  for (int n = 1; n <= k.Sounds.SoundCount; ++n) {
    result.table.push_back({k.Sounds[n].Position, k.Sounds[n].Length});
  }
  return result;
}

std::vector<kelvane::SoundPlace> BuiltTable(WadKind kind) {
  std::vector<kelvane::SoundPlace> table;
  for (int n = 1; n <= wadtools::SoundCountOf(kind); ++n) {
    table.push_back({GameWad(kind).layout.Position(n), GameWad(kind).layout.Length(n)});
  }
  return table;
}

// Each change must commit one journal and sync the WAD once, and no journal may remain. The counts
// run from the Game's construction, so changes is the total so far, not the number since the last
// call.
testing::AssertionResult Transactions(Game& game, std::size_t changes) {
  const std::string journal = kelvane::JournalPath(game.wad_path);
  const auto made = static_cast<std::size_t>(
      std::count(game.files.committed.begin(), game.files.committed.end(), journal));
  const auto syncs = static_cast<std::size_t>(
      std::count(game.files.synced.begin(), game.files.synced.end(), game.wad_path));
  if (made != changes || syncs != changes) {
    return testing::AssertionFailure()
           << made << " journals made and " << syncs << " syncs of the WAD, not " << changes;
  }
  if (game.Exists(journal)) return testing::AssertionFailure() << "the journal is left";
  return testing::AssertionSuccess();
}

Bytes Pattern(std::size_t count, std::uint8_t seed) {
  Bytes bytes(count);
  // The added 1 keeps seed 0 from starting at state 0. The same seed gives the same bytes on every
  // run, and a longer pattern begins with the shorter one.
  std::uint32_t state = 2654435761u * (seed + 1u);
  for (auto& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// Returns count bytes of the WAD from offset with only the sound samples replaced, so all bytes
// between sounds stay as they are. Sounds are clipped to the stretch: with offset 1000 and count
// 100, a sound at position 1049 of length 200 changes bytes 1050 to 1099, indexes 50 to 99.
Bytes WithNewSamples(const Game& game, std::int64_t offset, std::size_t count, std::uint8_t seed) {
  Bytes bytes = Slice(game.Wad(), static_cast<std::size_t>(offset), count);
  const Bytes noise = Pattern(count, seed);
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  for (int n = 1; n <= game.k.Sounds.SoundCount; ++n) {
    const std::int64_t first = std::int64_t{game.k.Sounds[n].Position} + 1;
    const std::int64_t last = std::int64_t{game.k.Sounds[n].Position} + game.k.Sounds[n].Length;
    for (std::int64_t at = std::max(first, offset); at <= last && at < end; ++at) {
      const auto i = static_cast<std::size_t>(at - offset);
      // Zero becomes 1, so no replaced sample is 0.
      bytes[i] = noise[i] == 0 ? 1 : noise[i];
    }
  }
  return bytes;
}

}  // namespace soundfiles_test
