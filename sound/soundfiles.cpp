// SPDX-License-Identifier: GPL-2.0-or-later
// Soundfiles: raw copies of the WAD's two sound regions. The base region (from SoundOffset to
// the end of sound 49) goes to a .DAT file, the commercial region (from the end of sound 49 plus
// the gap to the end of sound 61) to a .DAC file. The backups ORIGDOOM.DAT and ORIGDOOM.DAC are
// made at the first start; the user saves under a typed name and loads the browser's file back.
// A file's kind is told by the last three characters of its name only, in any case.
//
// Nothing is lost on the way: a soundfile is written under a temporary name and takes its own
// only when complete (platform::NewFile), ORIGDOOM.DAT last of the backup; the backup and a save
// hold the WAD's lock from their read of the WAD to their commit; a save that cannot read its
// whole region is a read error. A load writes nothing that would leave the sample
// search unable to find the sound table, nothing past the end of the WAD, and writes its
// soundfile as one change of the WAD (LockedWad), whole or not at all.
#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>
#include <vector>

#include "dos_error.h"
#include "kelvane.h"
#include "locked_wad.h"
#include "shown_text.h"

namespace kelvane {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kMinBackupSpace = 700000;
constexpr std::size_t kSaveBlock = 1024;
constexpr std::size_t kDacLoadBlock = 2048;
// With the shareware WAD the commercial region does not exist; saving or loading it is refused.
constexpr std::string_view kNoCommercialSounds = "No commercial sounds.";
constexpr std::string_view kInvalidDat = "Invalid .DAT file.";
constexpr std::string_view kInvalidDac = "Invalid .DAC file.";
constexpr std::size_t kInvalidBlanks = 19;

bool IsYes(std::uint8_t key) { return key == 'y' || key == 'Y'; }

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The soundfile kind of a name: "DAT", "DAC" or "" when it has no "." or another ending.
std::string SoundfileKind(const std::string& name) {
  if (name.find('.') == std::string::npos || name.size() < 3) return {};
  const std::string ending = UpperCase(name.substr(name.size() - 3));
  return ending == "DAT" || ending == "DAC" ? ending : std::string{};
}

// A buffer of `size` bytes; a heap too small for it is the run-time error 203.
Bytes TakeBytes(std::size_t size) {
  try {
    return Bytes(size);
  } catch (const std::bad_alloc&) {
    throw platform::RuntimeError(platform::kOutOfMemory);
  }
}

// `bytes` made `count` bytes longer; a heap too small for it is the run-time error 203.
void GrowBy(Bytes& bytes, std::size_t count) {
  try {
    bytes.resize(bytes.size() + count);
  } catch (const std::bad_alloc&) {
    throw platform::RuntimeError(platform::kOutOfMemory);
  }
}

// Copies the WAD from the start of `range` in blocks of 1,024 bytes until a block has passed its
// end into a new file at `out_path`, left for the caller to commit while it still holds the
// WAD's lock. A WAD that ends before the block that passes the end has been read holds less than
// the whole region: error 100, and the new file goes.
// The region is written with one write, so that a full disk or a kill can strike it at one call.
std::unique_ptr<platform::NewFile> CopyRegion(platform::Files& files, platform::File& wad,
                                              const std::string& out_path, WadRegion range) {
  auto out = files.Create(out_path);
  wad.Seek(range.Start);
  Bytes region;
  for (;;) {
    const std::size_t at = region.size();
    GrowBy(region, kSaveBlock);
    const std::size_t got = wad.Read(region.data() + at, kSaveBlock);
    region.resize(at + got);
    if (wad.Position() > range.End) break;
    if (got < kSaveBlock) throw platform::RuntimeError(platform::kShortRead);
  }
  out->Write(region.data(), region.size());
  return out;
}

// The WAD as writing `bytes` at `offset` would leave it, for the sample search. The WAD reaches
// at least to the end of `bytes`.
WadReader WithBytesAt(platform::File& wad, std::int64_t offset, const Bytes& bytes) {
  return [&wad, offset, &bytes](std::int64_t at, std::uint8_t* buffer, std::size_t count) {
    wad.Seek(at);
    const std::size_t got = wad.Read(buffer, count);
    const std::int64_t from = std::max(at, offset);
    const std::int64_t to = std::min(at + static_cast<std::int64_t>(got),
                                     offset + static_cast<std::int64_t>(bytes.size()));
    if (from < to) {
      std::copy(bytes.begin() + (from - offset), bytes.begin() + (to - offset),
                buffer + (from - at));
    }
    return got;
  };
}

// Whether the sample search, run over the WAD as writing `bytes` at `offset` would leave it,
// finds every sound of the table where the table has it: then the sounds of this run stay where
// they are, and the next start finds them. A search that runs into the end of the WAD fails.
bool KeepsSoundTable(const Kelvane& k, platform::File& wad, std::int64_t offset,
                     const Bytes& bytes) {
  std::vector<SoundPlace> places;
  try {
    places = FindSoundPlaces(WithBytesAt(wad, offset, bytes), k.SoundOffset, k.Sounds.SoundCount);
  } catch (const platform::RuntimeError& error) {
    if (error.Code() != platform::kShortRead) throw;
    return false;
  }
  for (int n = 1; n <= k.Sounds.SoundCount; ++n) {
    if (places[static_cast<std::size_t>(n - 1)] !=
        SoundPlace{k.Sounds[n].Position, k.Sounds[n].Length}) {
      return false;
    }
  }
  return true;
}

enum class LoadOutcome { kWritten, kPastEnd, kLosesSounds };

// Writes `bytes` over the open WAD from `offset` as one change, whole or not at all, under the
// WAD's lock for the checks and the write (and given back before a refusal is shown). Refused
// before anything is written when it would reach past the end of the WAD or leave a WAD in which
// the table's sounds are no longer found.
LoadOutcome WriteChecked(const Kelvane& k, LockedWad wad, std::int64_t offset, const Bytes& bytes) {
  if (offset + static_cast<std::int64_t>(bytes.size()) > wad.File().Size()) {
    return LoadOutcome::kPastEnd;
  }
  if (!KeepsSoundTable(k, wad.File(), offset, bytes)) return LoadOutcome::kLosesSounds;
  wad.Write(offset, bytes);
  return LoadOutcome::kWritten;
}

// The timed message of a refused load: `invalid` for a soundfile that would lose the sounds.
void ReportRefusal(Kelvane& k, LoadOutcome outcome, std::string_view invalid) {
  if (outcome == LoadOutcome::kPastEnd) k.TimedMessage(kPastWadEnd, kPastWadEnd.size());
  if (outcome == LoadOutcome::kLosesSounds) k.TimedMessage(invalid, kInvalidBlanks);
}

}  // namespace

void Kelvane::BackupSounds() {
  platform::TextScreen& screen = os_.Screen;
  screen.TextColor(platform::kLightGray);
  screen.TextBackground(platform::kBlack);
  if (os_.Files.TryOpen(InProgDir(ProgDir, "ORIGDOOM.DAT"))) {
    screen.WriteLn("ORIGDOOM.DAT exists.");
    return;
  }
  screen.WriteLn();
  screen.WriteLn("Kelvane will first make a backup of all your original sounds.");
  screen.WriteLn("This is REQUIRED!");
  screen.Write("You must have at least 700K free to do this. Proceed? [Y/N]:");
  const std::uint8_t key = os_.Keys.ReadKey();
  // The space is checked before the answer: too little space ends the program either way. It is
  // the space where the backup goes, in the program's directory.
  if (os_.Dirs.FreeSpace(ProgDir) < kMinBackupSpace) {
    screen.WriteLn();
    screen.WriteLn("Not enough space free! Please delete DOOM or something to get");
    screen.WriteLn("more space free!");
    throw ProgramEnd{1};
  }
  if (!IsYes(key)) {
    screen.WriteLn("Kelvane halted.");
    throw ProgramEnd{2};
  }
  screen.WriteLn();
  // The backup holds the WAD's lock from here to its end, so that no load writes the sounds while
  // they are copied and a second program making the backup waits for this one. That program may
  // have made it while this one waited for its answer: its backup holds the sounds as they were
  // then, and stays.
  LockedWad wad(os_.Files, WadPath());
  const std::string dat_path = InProgDir(ProgDir, "ORIGDOOM.DAT");
  if (os_.Files.TryOpen(dat_path)) {
    screen.WriteLn("ORIGDOOM.DAT exists.");
    return;
  }
  screen.Write("Creating ORIGDOOM.DAT...");
  // ORIGDOOM.DAT takes its name last, after ORIGDOOM.DAC: a start that finds it has the whole
  // backup, and one that does not makes the backup again.
  const auto dat = CopyRegion(os_.Files, wad.File(), dat_path, Sounds.BaseRegion(SoundOffset));
  if (Shareware) dat->Commit();
  screen.WriteLn("DONE!");
  os_.Time.Delay(1000);
  if (Shareware) return;
  screen.WriteLn("Since you have the COMMERCIAL version, there are 12 additional sounds.");
  screen.WriteLn("These must also be saved. This is also REQUIRED!");
  screen.WriteLn("The additional commercial files will have a .DAC extension.");
  os_.Time.Delay(2500);
  screen.Write("Creating ORIGDOOM.DAC...");
  CopyRegion(os_.Files, wad.File(), InProgDir(ProgDir, "ORIGDOOM.DAC"), Sounds.ExtraRegion())
      ->Commit();
  dat->Commit();
  screen.WriteLn("DONE!");
  os_.Time.Delay(1000);
}

// A save holds the WAD's lock from its read of the WAD to its soundfile's commit.
void Kelvane::SaveBaseSounds(const std::string& name) {
  LockedWad wad(os_.Files, WadPath());
  CopyRegion(os_.Files, wad.File(), InProgDir(ProgDir, name), Sounds.BaseRegion(SoundOffset))
      ->Commit();
}

void Kelvane::SaveExtraSounds(const std::string& name) {
  if (Shareware) {
    TimedMessage(kNoCommercialSounds, kNoCommercialSounds.size());
    return;
  }
  LockedWad wad(os_.Files, WadPath());
  CopyRegion(os_.Files, wad.File(), InProgDir(ProgDir, name), Sounds.ExtraRegion())->Commit();
}

void Kelvane::LoadDatFile(const std::string& path) {
  auto wad = os_.Files.Open(WadPath());
  const auto soundfile = os_.Files.Open(path);
  if (soundfile->Size() != kDatFileSize) {
    TimedMessage(kInvalidDat, kInvalidBlanks);
    return;
  }
  Bytes bytes = TakeBytes(kDatFileSize);
  bytes.resize(soundfile->Read(bytes.data(), bytes.size()));
  const LoadOutcome outcome =
      WriteChecked(*this, LockedWad(os_.Files, std::move(wad), WadPath()), SoundOffset, bytes);
  ReportRefusal(*this, outcome, kInvalidDat);
}

void Kelvane::LoadDacFile(const std::string& path) {
  if (Shareware) {
    TimedMessage(kNoCommercialSounds, kNoCommercialSounds.size());
    return;
  }
  const auto soundfile = os_.Files.Open(path);
  auto wad = os_.Files.Open(WadPath());
  const auto [start, end] = Sounds.ExtraRegion();
  // The soundfile's bytes in blocks of 2,048, up to the end of the block that passes the region's
  // end; the rest of a longer soundfile is ignored.
  Bytes bytes;
  Bytes block = TakeBytes(kDacLoadBlock);
  for (;;) {
    const std::size_t got = soundfile->Read(block.data(), block.size());
    bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    if (start + static_cast<std::int64_t>(bytes.size()) > end || got == 0) break;
  }
  const LoadOutcome outcome =
      WriteChecked(*this, LockedWad(os_.Files, std::move(wad), WadPath()), start, bytes);
  ReportRefusal(*this, outcome, kInvalidDac);
}

void Kelvane::LoadSoundfile() { LoadSoundfileFrom(SelectedFilePath()); }

void Kelvane::LoadSoundfileFrom(const std::string& path) {
  platform::TextScreen& screen = os_.Screen;
  screen.GotoXY(10, 20);
  screen.TextColor(platform::kWhite);
  screen.TextBackground(platform::kBlack);
  // The kind is told by the ending in any case; the path is shown and opened as it is.
  const std::string kind = SoundfileKind(path);
  if (!kind.empty()) {
    screen.Write(PathQuestion(10, "Load Soundfile ", path, " [Y/N]:"));
    if (IsYes(os_.Keys.ReadKey())) {
      if (kind == "DAT") {
        LoadDatFile(path);
      } else {
        LoadDacFile(path);
      }
    }
  }
  ClearQuestion();
}

void Kelvane::SaveSoundfile() {
  const std::string name = UpperCase(AskFileName("Enter Sound filename(.DAT/.DAC):"));
  const std::string kind = SoundfileKind(name);
  if (kind == "DAT") {
    SaveBaseSounds(name);
  } else if (kind == "DAC") {
    SaveExtraSounds(name);
  }
  ClearQuestion();
}

}  // namespace kelvane
