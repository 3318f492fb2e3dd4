// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target: KELVANE's start-up on a game directory held in memory, from the title line
// through the recovery of a journal left beside the WAD, the WAD's identification, the sample
// search and the backup check.
//
// The input is a game directory and a set of edits of the builder's WAD:
//   byte 0    bits 0-1: the WAD: DOOM1.WAD of 0.99, of 1.10, DOOM.WAD, or DOOM1.WAD of 0.99
//             cut to a size of its own; bit 2: ORIGDOOM.DAT is there already; bit 3: the
//             backup question is answered "n"; bit 4: too little free space; bit 5: the WAD is
//             cut at the offset of bytes 1-3; bit 6: a journal lies beside the WAD, as a writer
//             that stopped inside a change of the edits' bytes left it (the builder's bytes of
//             every edit and the builder's length); bit 7: that journal is cut to the length of
//             bytes 1-3 modulo its own, as a writer stopped while it made the journal
//   bytes 1-3 a new end of the WAD, counted from the sound offset (little-endian, 23 bits);
//             the top bit of byte 3: the WAD is named with -w, and every offset of the input
//             counts from the WAD's start
//   then      edits: 3 bytes of offset from the sound offset, 1 byte of length n, n bytes
// The start-up may end only as the program ends (the not-found and version refusals, the
// declined backup, too little space, or the run-time error 100 of a WAD that ends before its
// sounds). Before it looks at the WAD it recovers: a whole journal puts the builder's bytes
// back and the builder's length, and says so on the line below the title; a cut one goes
// without a word and without a write. Either way no journal is left, and nothing else writes the
// WAD. A backup that it makes holds the WAD's sound regions, and a backup that it does not
// finish leaves no file. A start-up that goes through has found every sound inside the WAD, and
// its fresh backup loads back without writing anything, as it changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos_error.h"
#include "fakes.h"
#include "files.h"
#include "journal_format.h"
#include "journal_storage.h"
#include "kelvane.h"
#include "dmx_sound.h"
#include "kelvane_wad.h"
#include "text_screen.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A directory that does not exist on disk, so that every name is looked up in memory.
const std::string kGameDir = "/kelvane-fuzz-game/";

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The WAD as the input makes it: the builder's bytes up to an end, the input's edits over them,
// and what a recovery then writes and cuts. It is never copied whole, so a run costs what the
// start-up reads.
class WadImage {
 public:
  WadImage(const Bytes& base, std::size_t size)
      : base_(base), size_(std::min(size, base.size())), base_end_(size_) {}
  // An edit of the input, inside the WAD.
  void Edit(std::size_t offset, Bytes bytes) {
    if (offset < size_ && !bytes.empty()) {
      bytes.resize(std::min(bytes.size(), size_ - offset));
      edits_.push_back({offset, std::move(bytes)});
    }
  }
  // A write of the program, which may grow the WAD.
  void Write(std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
    ++writes;
    if (count == 0) return;
    edits_.push_back({offset, Bytes(bytes, bytes + count)});
    size_ = std::max(size_, offset + count);
  }
  // Bytes past a cut are gone: grown again, the WAD has zero bytes there.
  void SetSize(std::size_t size) {
    ++writes;
    if (size < size_) {
      base_end_ = std::min(base_end_, size);
      for (auto& [at, bytes] : edits_)
        bytes.resize(at >= size ? 0 : std::min(bytes.size(), size - at));
    }
    size_ = size;
  }
  std::size_t Size() const { return size_; }
  // Reads up to `count` bytes from `offset`, the later edits over the earlier ones.
  std::size_t Read(std::size_t offset, std::uint8_t* buffer, std::size_t count) const {
    if (offset >= size_) return 0;
    const std::size_t got = std::min(count, size_ - offset);
    std::memset(buffer, 0, got);
    if (offset < base_end_) {
      std::memcpy(buffer, base_.data() + offset, std::min(got, base_end_ - offset));
    }
    for (const auto& [at, bytes] : edits_) {
      const std::size_t from = std::max(at, offset);
      const std::size_t to = std::min(at + bytes.size(), offset + got);
      if (from < to) std::memcpy(buffer + (from - offset), bytes.data() + (from - at), to - from);
    }
    return got;
  }
  Bytes Range(std::size_t offset, std::size_t count) const {
    Bytes bytes(count);
    bytes.resize(Read(offset, bytes.data(), count));
    return bytes;
  }
  // The stretches that the input's edits cover, sorted and joined.
  std::vector<std::pair<std::size_t, std::size_t>> EditedRanges() const {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const auto& [at, bytes] : edits_) ranges.emplace_back(at, at + bytes.size());
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::size_t, std::size_t>> joined;
    for (const auto& range : ranges) {
      if (!joined.empty() && range.first <= joined.back().second) {
        joined.back().second = std::max(joined.back().second, range.second);
      } else {
        joined.push_back(range);
      }
    }
    return joined;
  }
  int writes = 0;  // the program's writes and size changes

 private:
  const Bytes& base_;
  std::size_t size_;
  std::size_t base_end_;  // the builder's bytes show below this
  std::vector<std::pair<std::size_t, Bytes>> edits_;
};

// The WAD opened by the program.
class WadFile : public platform::File {
 public:
  explicit WadFile(WadImage& image) : image_(image) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t got = image_.Read(position_, static_cast<std::uint8_t*>(buffer), count);
    position_ += got;
    return got;
  }
  void Write(const void* buffer, std::size_t count) override {
    image_.Write(position_, static_cast<const std::uint8_t*>(buffer), count);
    position_ += count;
  }
  void Seek(std::int64_t position) override {
    if (position < 0) throw platform::RuntimeError(platform::kAccessDenied);
    position_ = static_cast<std::size_t>(position);
  }
  std::int64_t Position() override { return static_cast<std::int64_t>(position_); }
  std::int64_t Size() override { return static_cast<std::int64_t>(image_.Size()); }
  void Sync() override {}
  void SetSize(std::int64_t size) override { image_.SetSize(static_cast<std::size_t>(size)); }
  void Lock() override {}
  void Unlock() override {}

 private:
  WadImage& image_;
  std::size_t position_ = 0;
};

class BytesFile : public platform::File {
 public:
  explicit BytesFile(std::shared_ptr<Bytes> bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    if (position_ >= bytes_->size()) return 0;
    const std::size_t got = std::min(count, bytes_->size() - position_);
    std::memcpy(buffer, bytes_->data() + position_, got);
    position_ += got;
    return got;
  }
  void Write(const void* buffer, std::size_t count) override {
    if (position_ + count > bytes_->size()) bytes_->resize(position_ + count);
    std::memcpy(bytes_->data() + position_, buffer, count);
    position_ += count;
  }
  void Seek(std::int64_t position) override {
    if (position < 0) throw platform::RuntimeError(platform::kAccessDenied);
    position_ = static_cast<std::size_t>(position);
  }
  std::int64_t Position() override { return static_cast<std::int64_t>(position_); }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_->size()); }
  void Sync() override {}
  void SetSize(std::int64_t size) override { bytes_->resize(static_cast<std::size_t>(size)); }
  void Lock() override {}
  void Unlock() override {}

 private:
  std::shared_ptr<Bytes> bytes_;
  std::size_t position_ = 0;
};

// The game directory: the WAD, and the soundfiles by path.
class MemoryFiles : public platform::Files {
 public:
  MemoryFiles(std::string wad_path, WadImage& wad) : wad_path_(std::move(wad_path)), wad_(wad) {}
  std::unique_ptr<platform::File> Open(const std::string& path) override {
    if (path == wad_path_) return std::make_unique<WadFile>(wad_);
    const auto it = files.find(path);
    if (it == files.end()) throw platform::RuntimeError(platform::kFileNotFound);
    return std::make_unique<BytesFile>(it->second);
  }
  std::unique_ptr<platform::NewFile> Create(const std::string& path) override {
    Check(path != wad_path_);
    return std::make_unique<NewMemoryFile>(*this, path);
  }
  void Remove(const std::string& path) override {
    Check(path != wad_path_);
    files.erase(path);
  }
  std::map<std::string, std::shared_ptr<Bytes>> files;

 private:
  // Its bytes take the name at Commit, as a new file on disk does.
  class NewMemoryFile : public platform::NewFile {
   public:
    NewMemoryFile(MemoryFiles& owner, std::string path)
        : owner_(owner), path_(std::move(path)), bytes_(std::make_shared<Bytes>()), file_(bytes_) {}
    std::size_t Read(void* buffer, std::size_t count) override { return file_.Read(buffer, count); }
    void Write(const void* buffer, std::size_t count) override { file_.Write(buffer, count); }
    void Seek(std::int64_t position) override { file_.Seek(position); }
    std::int64_t Position() override { return file_.Position(); }
    std::int64_t Size() override { return file_.Size(); }
    void Sync() override {}
    void SetSize(std::int64_t size) override { file_.SetSize(size); }
    void Lock() override {}
    void Unlock() override {}
    void Commit() override { owner_.files[path_] = bytes_; }

   private:
    MemoryFiles& owner_;
    std::string path_;
    std::shared_ptr<Bytes> bytes_;
    BytesFile file_;
  };

  std::string wad_path_;
  WadImage& wad_;
};

// The directory services of the game directory: which names exist is what the files in memory
// say, so that the program finds its WAD beside itself and its soundfiles where they are.
class GameDirectories : public testing_support::TestDirectories {
 public:
  GameDirectories(const MemoryFiles& files, std::string wad_path)
      : TestDirectories(kGameDir + "kelvane"), files_(files), wad_path_(std::move(wad_path)) {}
  bool Exists(const std::string& path) override {
    return path == wad_path_ || files_.files.count(path) != 0;
  }

 private:
  const MemoryFiles& files_;
  std::string wad_path_;
};

const wadtools::BuiltWad& BuiltWad(wadtools::WadKind kind) {
  static const wadtools::BuiltWad wads[] = {
      wadtools::BuildKelvaneWad(wadtools::WadKind::kShareware099, wadtools::SynthesizedContent()),
      wadtools::BuildKelvaneWad(wadtools::WadKind::kShareware110, wadtools::SynthesizedContent()),
      wadtools::BuildKelvaneWad(wadtools::WadKind::kCommercial, wadtools::SynthesizedContent()),
  };
  return wads[static_cast<int>(kind)];
}

std::uint32_t Le24(const std::uint8_t* bytes) {
  return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16);
}

// The soundfile that the backup makes of the region from `start` to `end`: the blocks of 1,024
// bytes up to the one that passes `end`, as far as the WAD goes.
Bytes SavedRegion(const WadImage& wad, std::int64_t start, std::int64_t end) {
  const std::int64_t extent = ((end - start) / 1024 + 1) * 1024;
  return wad.Range(static_cast<std::size_t>(start), static_cast<std::size_t>(extent));
}

// A WAD named with -w: the start-up reads only its directory and the sound lumps' headers. It
// ends only as a WAD that is none, or has no sound, ends it; one that goes through lists sounds
// whose lumps and counts lie inside the WAD, and a PWAD saved of them loads back writing
// nothing, as it changes nothing.
int CheckNamedWad(kelvane::Kelvane& k, const WadImage& wad, MemoryFiles& files,
                  testing_support::ScriptedKeyboard& keys, testing_support::RecordingClock& clock,
                  int end_code, int error, int recovery_writes) {
  Check(error == 0);
  Check(end_code == -1 || end_code == 1);
  if (end_code == 1) return 0;
  Check(k.Sounds.SoundCount > 0 && k.Sounds.SoundCount == static_cast<int>(k.LumpSounds.size()));
  std::int64_t total = 0;
  for (const kelvane::SoundLump& sound : k.LumpSounds) {
    Check(sound.Lump.Offset >= 0 && sound.Lump.Offset + sound.Lump.Size <= std::int64_t(wad.Size()));
    Check(sound.Header.Count > 2 * kelvane::kDmxPadding &&
          std::int64_t{sound.Header.Count} + 8 <= sound.Lump.Size);
    Check(sound.Header.Rate >= kelvane::kMinDmxRate && sound.Header.Rate <= kelvane::kMaxDmxRate);
    total += sound.Lump.Size;
  }
  // Lumps that share their bytes could make a PWAD far larger than the WAD; not worth the memory.
  if (total > 2 * std::int64_t(wad.Size())) return 0;
  keys.Type("saved.wad\r");
  k.SaveSoundPwad();
  Check(files.files.count(kGameDir + "saved.wad") == 1);
  keys.Type("y");
  k.LoadSoundPwadFrom(kGameDir + "saved.wad");
  // The load's report, and no other timed message.
  Check(clock.delays == std::vector<int>{1500});
  Check(wad.writes == recovery_writes);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t flags = data[0];
  const int choice = flags & 3;
  const auto kind = choice == 2 ? wadtools::WadKind::kCommercial
                                : (choice == 1 ? wadtools::WadKind::kShareware110
                                               : wadtools::WadKind::kShareware099);
  const bool backed_up = (flags & 4) != 0;
  const bool declined = (flags & 8) != 0;
  const bool little_space = (flags & 16) != 0;
  const bool cut = (flags & 32) != 0 || choice == 3;
  const bool journaled = (flags & 64) != 0;
  const bool journal_cut = (flags & 128) != 0;
  const bool named = (data[3] & 0x80) != 0;
  const std::uint32_t new_end = Le24(data + 1) & 0x7FFFFF;

  const std::int64_t sound_offset = named ? 0 : wadtools::SoundOffsetOf(kind);
  const Bytes& base = BuiltWad(kind).bytes;
  WadImage wad(base, cut ? static_cast<std::size_t>(sound_offset + new_end) : base.size());
  for (std::size_t at = 4; at + 4 <= size;) {
    const std::size_t length = std::min<std::size_t>(data[at + 3], size - at - 4);
    wad.Edit(static_cast<std::size_t>(sound_offset) + Le24(data + at),
             Bytes(data + at + 4, data + at + 4 + length));
    at += 4 + length;
  }

  const std::string wad_path =
      kGameDir + (named ? "game.wad"
                        : (kind == wadtools::WadKind::kCommercial ? "DOOM.WAD" : "DOOM1.WAD"));
  MemoryFiles files(wad_path, wad);
  if (backed_up) files.files[kGameDir + "ORIGDOOM.DAT"] = std::make_shared<Bytes>(16, 1);
  const std::string journal_path = kelvane::JournalPath(wad_path);
  wad_journal::journal_contents journal{base.size(), {}};
  if (journaled) {
    for (const auto& [from, to] : wad.EditedRanges()) {
      journal.ranges.push_back({from, Bytes(base.begin() + static_cast<std::ptrdiff_t>(from),
                                            base.begin() + static_cast<std::ptrdiff_t>(to))});
    }
    Bytes bytes = wad_journal::encode_journal(journal);
    if (journal_cut) bytes.resize(new_end % bytes.size());
    files.files[journal_path] = std::make_shared<Bytes>(std::move(bytes));
  }
  const bool rolls_back = journaled && !journal_cut;
  GameDirectories dirs(files, wad_path);
  dirs.free_space = little_space ? 699999 : 100000000;
  platform::TextScreen screen;
  testing_support::ScriptedKeyboard keys;
  if (!named) keys.Type(declined ? "n" : "y");  // the backup question
  testing_support::RecordingClock clock;
  testing_support::RecordingPortBus ports;
  ports.keep_log = false;
  kelvane::Kelvane k({files, dirs, screen, keys, clock, ports},
                     named ? std::vector<std::string>{"-w", wad_path} : std::vector<std::string>{});

  int end_code = -1;
  int error = 0;
  try {
    k.StartUp();
  } catch (const kelvane::ProgramEnd& end) {
    end_code = end.Code;
  } catch (const platform::RuntimeError& e) {
    error = e.Code();
  }
  // The recovery: only a whole journal writes, its old bytes and length; no journal is left.
  Check(files.files.count(journal_path) == 0);
  Check(screen.RowText(2).starts_with("Rolled back an unfinished change to ") == rolls_back);
  if (rolls_back) {
    Check(wad.Size() == base.size());
    for (const wad_journal::old_range& range : journal.ranges) {
      Check(wad.Range(range.offset, range.bytes.size()) == range.bytes);
    }
  } else {
    Check(wad.writes == 0);
  }
  const int recovery_writes = wad.writes;
  if (named) return CheckNamedWad(k, wad, files, keys, clock, end_code, error, recovery_writes);
  Check(error == 0 || error == platform::kShortRead);
  Check(end_code == -1 || end_code == 0 || end_code == 1 || end_code == 2);
  const bool went_through = end_code == -1 && error == 0;
  const auto dat = files.files.find(kGameDir + "ORIGDOOM.DAT");
  const auto dac = files.files.find(kGameDir + "ORIGDOOM.DAC");
  if (!backed_up && !went_through) {
    Check(dat == files.files.end() && dac == files.files.end());
  }
  if (!went_through) return 0;

  const int count = k.Shareware ? kelvane::kBaseSoundCount : kelvane::kTotalSoundCount;
  Check(k.Sounds.SoundCount == count);
  for (int n = 1; n <= count; ++n) {
    Check(k.Sounds[n].Position > 0 && k.Sounds[n].Position <= std::int64_t(wad.Size()));
    Check(k.Sounds[n].Length >= 0 && k.Sounds[n].Length <= 65535);
  }
  if (backed_up) return 0;

  // The fresh backup holds the regions and loads back without a change and without a message.
  const std::int64_t end49 = std::int64_t{k.Sounds[49].Position} + k.Sounds[49].Length;
  Check(dat != files.files.end() && *dat->second == SavedRegion(wad, sound_offset, end49));
  if (dat->second->size() == kelvane::kDatFileSize) {
    k.LoadDatFile(kGameDir + "ORIGDOOM.DAT");
  }
  if (!k.Shareware) {
    const std::int64_t end61 = std::int64_t{k.Sounds[61].Position} + k.Sounds[61].Length;
    Check(dac != files.files.end() &&
          *dac->second == SavedRegion(wad, end49 + kelvane::kCommercialGap, end61));
    k.LoadDacFile(kGameDir + "ORIGDOOM.DAC");
  } else {
    Check(dac == files.files.end());
  }
  // The backup's waits (after each soundfile, and before ORIGDOOM.DAC), no timed message; the
  // loads change nothing, so they write nothing.
  Check(clock.delays.size() == (k.Shareware ? 1u : 3u));
  Check(wad.writes == recovery_writes);
  Check(files.files.count(journal_path) == 0);
  return 0;
}
