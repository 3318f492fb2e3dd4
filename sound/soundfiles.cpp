// Soundfiles: raw copies of the WAD's two sound regions. The base region (from SoundOffset to
// the end of sound 49) goes to a .DAT file, the commercial region (from the end of sound 49 plus
// the gap to the end of sound 61) to a .DAC file. The backups ORIGDOOM.DAT and ORIGDOOM.DAC are
// made at the first start; the user saves under a typed name and loads the browser's file back.
// A file's kind is told by the last three characters of its name only, in any case.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <vector>

#include "kelvane.h"
#include "line_input.h"
#include "shown_text.h"

namespace kelvane {

namespace {

constexpr std::int32_t kMinBackupSpace = 700000;
constexpr std::size_t kSaveBlock = 1024;
constexpr std::size_t kDatLoadBlock = 1024;
constexpr std::size_t kDacLoadBlock = 2048;
constexpr int kTimedMessageMs = 1500;
// With the shareware WAD the commercial region does not exist; saving or loading it is refused.
constexpr std::string_view kNoCommercialSounds = "No commercial sounds.";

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

// ProgDir + name under the spelling by which DOS would find it: the first of the name's
// spellings in ProgDir that exists, else the name as given. A name with a directory part is
// joined as it is.
std::string InProgDir(const std::string& prog_dir, const std::string& name) {
  if (name.find('/') != std::string::npos) return prog_dir + name;
  std::error_code error;
  for (const std::string& spelling : platform::NameSpellings(prog_dir, name)) {
    if (std::filesystem::exists(std::filesystem::symlink_status(prog_dir + spelling, error))) {
      return prog_dir + spelling;
    }
  }
  return prog_dir + name;
}

// Copies the WAD from `start` in blocks of 1,024 bytes until a block has passed `end`.
void SaveRegion(platform::Files& files, const std::string& wad_path, const std::string& out_path,
                std::int64_t start, std::int64_t end) {
  const auto wad = files.Open(wad_path);
  const auto out = files.Create(out_path);
  wad->Seek(start);
  std::vector<std::uint8_t> block(kSaveBlock);
  for (;;) {
    const std::size_t got = wad->Read(block.data(), block.size());
    out->Write(block.data(), got);
    if (wad->Position() > end || got == 0) break;
  }
}

// A message at 5,20 for a moment, then blanked.
void TimedMessage(platform::TextScreen& screen, platform::Clock& clock, std::string_view text,
                  std::size_t blanks) {
  screen.GotoXY(5, 20);
  screen.Write(text);
  clock.Delay(kTimedMessageMs);
  screen.GotoXY(5, 20);
  screen.Write(std::string(blanks, ' '));
}

}  // namespace

void Kelvane::BackupSounds() {
  platform::TextScreen& screen = os_.Screen;
  screen.TextColor(7);
  screen.TextBackground(0);
  if (os_.Files.TryOpen(InProgDir(ProgDir, "ORIGDOOM.DAT"))) {
    screen.WriteLn("ORIGDOOM.DAT exists.");
    return;
  }
  screen.WriteLn();
  screen.WriteLn("Kelvane will first make a backup of all your original sounds.");
  screen.WriteLn("This is REQUIRED!");
  screen.Write("You must have at least 700K free to do this. Proceed? [Y/N]:");
  const std::uint8_t key = os_.Keys.ReadKey();
  // The space is checked before the answer: too little space ends the program either way.
  if (os_.Dirs.FreeSpace() < kMinBackupSpace) {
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
  screen.Write("Creating ORIGDOOM.DAT...");
  SaveBaseSounds("ORIGDOOM.DAT");
  screen.WriteLn("DONE!");
  os_.Time.Delay(1000);
  if (Shareware) return;
  screen.WriteLn("Since you have the COMMERCIAL version, there are 12 additional sounds.");
  screen.WriteLn("These must also be saved. This is also REQUIRED!");
  screen.WriteLn("The additional commercial files will have a .DAC extension.");
  os_.Time.Delay(2500);
  screen.Write("Creating ORIGDOOM.DAC...");
  SaveExtraSounds("ORIGDOOM.DAC");
  screen.WriteLn("DONE!");
  os_.Time.Delay(1000);
}

void Kelvane::SaveBaseSounds(const std::string& name) {
  const std::int64_t end49 = std::int64_t{Sounds[49].Position} + Sounds[49].Length;
  SaveRegion(os_.Files, WadPath(), InProgDir(ProgDir, name), SoundOffset, end49);
}

void Kelvane::SaveExtraSounds(const std::string& name) {
  if (Shareware) {
    TimedMessage(os_.Screen, os_.Time, kNoCommercialSounds, kNoCommercialSounds.size());
    return;
  }
  const std::int64_t end49 = std::int64_t{Sounds[49].Position} + Sounds[49].Length;
  const std::int64_t end61 = std::int64_t{Sounds[61].Position} + Sounds[61].Length;
  SaveRegion(os_.Files, WadPath(), InProgDir(ProgDir, name), end49 + kCommercialGap, end61);
}

void Kelvane::LoadDatFile(const std::string& path) {
  const auto wad = os_.Files.Open(WadPath());
  const auto soundfile = os_.Files.Open(path);
  if (soundfile->Size() != kDatFileSize) {
    TimedMessage(os_.Screen, os_.Time, "Invalid .DAT file.", 19);
    return;
  }
  wad->Seek(SoundOffset);
  std::vector<std::uint8_t> block(kDatLoadBlock);
  while (const std::size_t got = soundfile->Read(block.data(), block.size())) {
    wad->Write(block.data(), got);
  }
}

void Kelvane::LoadDacFile(const std::string& path) {
  if (Shareware) {
    TimedMessage(os_.Screen, os_.Time, kNoCommercialSounds, kNoCommercialSounds.size());
    return;
  }
  const auto soundfile = os_.Files.Open(path);
  const auto wad = os_.Files.Open(WadPath());
  const std::int64_t end49 = std::int64_t{Sounds[49].Position} + Sounds[49].Length;
  const std::int64_t end61 = std::int64_t{Sounds[61].Position} + Sounds[61].Length;
  wad->Seek(end49 + kCommercialGap);
  // A soundfile longer than the region is written up to the end of the block that passes the
  // region's end; the rest of it is ignored.
  std::vector<std::uint8_t> block(kDacLoadBlock);
  for (;;) {
    const std::size_t got = soundfile->Read(block.data(), block.size());
    wad->Write(block.data(), got);
    if (wad->Position() > end61 || got == 0) break;
  }
}

void Kelvane::LoadSoundfile() { LoadSoundfileFrom(SelectedFilePath()); }

void Kelvane::LoadSoundfileFrom(const std::string& path) {
  platform::TextScreen& screen = os_.Screen;
  screen.GotoXY(10, 20);
  screen.TextColor(15);
  screen.TextBackground(0);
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
  screen.GotoXY(10, 20);
  screen.WriteLn(std::string(QuestionColumns(10), ' '));
}

void Kelvane::SaveSoundfile() {
  platform::TextScreen& screen = os_.Screen;
  screen.TextColor(15);
  screen.TextBackground(0);
  screen.GotoXY(10, 20);
  screen.Write("Enter Sound filename(.DAT/.DAC):");
  const std::string name = UpperCase(platform::ReadLine(screen, os_.Keys));
  const std::string kind = SoundfileKind(name);
  if (kind == "DAT") {
    SaveBaseSounds(name);
  } else if (kind == "DAC") {
    SaveExtraSounds(name);
  }
  screen.GotoXY(10, 20);
  screen.WriteLn(std::string(QuestionColumns(10), ' '));
}

}  // namespace kelvane
