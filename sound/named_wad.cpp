// SPDX-License-Identifier: GPL-2.0-or-later
// A WAD named on the command line (-w), edited through its directory: the sounds are its sound
// lumps (wad_directory.h) in directory order, shown by the table's names where the table has
// them; a sound plays at its own rate; a replacement goes into the lump's own space with the
// header's count set, and the WAD never changes size nor its directory. Soundfiles are PWADs of
// sound lumps, which the engines load with -file: the backup beside the WAD, made before the
// first change, the saves, and the loads into the lumps of the same names.
//
// Every change is written by WriteLumps as one transaction of the WAD's journal (LockedWad),
// under the WAD's lock, after the lumps it writes have been found in the WAD's directory as they
// were at start: a WAD that another program has changed meanwhile is not written. The start
// rolls back a change that a writer left unfinished before it reads the directory.
#include <algorithm>
#include <cctype>
#include <map>
#include <new>

#include "dos_error.h"
#include "figures.h"
#include "kelvane.h"
#include "locked_wad.h"
#include "lump_names.h"
#include "rate_convert.h"
#include "shown_text.h"
#include "sound_files.h"

namespace kelvane {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kWadChanged = "The .WAD has changed! Nothing written.";
constexpr std::string_view kItself = "That is the .WAD itself! Nothing saved.";
constexpr std::string_view kBackupSuffix = "-orig-sounds.wad";
constexpr std::size_t kMessageColumns = 75;  // row 20 from column 5

bool IsYes(std::uint8_t key) { return key == 'y' || key == 'Y'; }

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// `path` without "." and empty steps and with each ".." taking the step before it away, so that
// two spellings of one path compare equal.
std::string Normal(const std::string& path) {
  std::vector<std::string> steps;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t to = std::min(path.find('/', from), path.size());
    const std::string step = path.substr(from, to - from);
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    from = to + 1;
  }
  std::string normal;
  for (const std::string& step : steps) normal += "/" + step;
  return normal;
}

Bytes TakeBytes(std::size_t size) {
  try {
    return Bytes(size);
  } catch (const std::bad_alloc&) {
    throw platform::RuntimeError(platform::kOutOfMemory);
  }
}

// The bytes of `lump`, as many as the file has.
Bytes ReadLump(platform::File& wad, const WadLump& lump) {
  Bytes bytes = TakeBytes(static_cast<std::size_t>(lump.Size));
  wad.Seek(lump.Offset);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t got = wad.Read(bytes.data() + done, bytes.size() - done);
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

// A PWAD of the sound lumps `sounds` of the WAD at `wad_path`, as they are. A heap too small for
// it is the run-time error 203.
Bytes SoundPwad(platform::Files& files, const std::string& wad_path,
                const std::vector<SoundLump>& sounds) {
  const auto wad = files.Open(wad_path);
  try {
    std::vector<std::pair<std::string, Bytes>> lumps;
    for (const SoundLump& sound : sounds) lumps.emplace_back(sound.Lump.Name, ReadLump(*wad, sound.Lump));
    return BuildPwad(lumps);
  } catch (const std::bad_alloc&) {
    throw platform::RuntimeError(platform::kOutOfMemory);
  }
}

// The samples the engines play of a sound lump's bytes, or none when they no longer hold a sound.
std::span<const std::uint8_t> PlayedSamplesOf(const Bytes& lump) {
  if (lump.size() < kDmxHeaderSize) return {};
  const auto header = IsDmxSound(std::span<const std::uint8_t, kDmxHeaderSize>(lump.data(),
                                                                              kDmxHeaderSize),
                                 static_cast<std::int64_t>(lump.size()));
  if (!header) return {};
  return PlayedSamples(lump, *header);
}

// The new samples that `file` gives a sound at `rate` with room for `space` samples: a sound
// file's sound converted, or the file's bytes as they are.
Bytes NewSamples(platform::File& file, std::uint32_t rate, std::int64_t space) {
  if (auto converted = SoundFileSamples(file, rate, space)) return std::move(*converted);
  Bytes bytes = TakeBytes(static_cast<std::size_t>(space));
  file.Seek(0);
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

void Kelvane::OpenNamedWad() {
  platform::TextScreen& screen = os_.Screen;
  const std::string& named = *NamedWad;
  // The WAD's directory, absolute, so that the browser's changes of directory do not move it.
  const std::size_t slash = named.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : named.substr(0, slash + 1);
  if (!dir.starts_with("/")) {
    const std::string current = os_.Dirs.CurrentDir();
    dir = current + (current.ends_with("/") ? "" : "/") + dir;
  }
  ProgDir = dir;
  WadName = slash == std::string::npos ? named : named.substr(slash + 1);
  Shareware = false;
  auto opened = os_.Files.TryOpen(WadPath());
  if (!opened) {
    screen.WriteLn("Cannot open " + ShownPath(named, 255) + " for reading and writing.");
    throw ProgramEnd{1};
  }
  LockedWad wad(os_.Files, std::move(opened), WadPath());
  if (wad.Recovered() == wad_journal::recovery::rolled_back) {
    screen.WriteLn("Rolled back an unfinished change to " + ShownName(WadName, WadName.size()) +
                   ".");
  }
  const auto directory = ReadWadDirectory(wad.File());
  if (!directory) {
    screen.WriteLn(ShownPath(named, 255) + " is not a WAD.");
    throw ProgramEnd{1};
  }
  screen.Write("Checking .WAD type-");
  screen.WriteLn(directory->Magic + " of " + Grouped(static_cast<std::int64_t>(directory->Lumps.size())) +
                 " lumps: " + ShownPath(WadPath(), 255));
}

void Kelvane::FindLumpSounds() {
  const auto wad = os_.Files.Open(WadPath());
  const auto directory = ReadWadDirectory(*wad);
  LumpSounds = directory ? SoundLumps(*wad, *directory) : std::vector<SoundLump>{};
  const int count = static_cast<int>(LumpSounds.size());
  Sounds.Resize(count);
  for (int n = 1; n <= count; ++n) {
    const SoundLump& sound = LumpSounds[static_cast<std::size_t>(n - 1)];
    Sounds[n].Name = ListedName(sound.Lump.Name);
    Sounds[n].Position = static_cast<std::int32_t>(sound.Lump.Offset);
    Sounds[n].Length = static_cast<std::int32_t>(sound.Header.Count);
  }
  Sounds.SoundCount = count;
  if (count == 0) {
    os_.Screen.WriteLn("no sounds found.");
    os_.Screen.WriteLn("This .WAD holds no sound lumps.");
    throw ProgramEnd{1};
  }
  os_.Screen.Write(Grouped(count) + (count == 1 ? " sound" : " sounds") + " found.");
}

std::string Kelvane::BackupPwadPath() const {
  const std::size_t dot = WadName.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? WadName : WadName.substr(0, dot);
  return ProgDir + stem + std::string(kBackupSuffix);
}

void Kelvane::CheckSoundBackup() {
  const std::string backup = BackupPwadPath();
  const std::string name = backup.substr(ProgDir.size());
  if (os_.Dirs.Exists(backup)) {
    os_.Screen.WriteLn(ShownName(name, name.size()) + " exists.");
  } else {
    os_.Screen.WriteLn(ShownName(name, name.size()) + " is made before the first change.");
  }
}

void Kelvane::BackupSoundPwad() {
  const std::string backup = BackupPwadPath();
  if (os_.Dirs.Exists(backup)) return;
  const Bytes pwad = SoundPwad(os_.Files, WadPath(), LumpSounds);
  const auto out = os_.Files.Create(backup);
  out->Write(pwad.data(), pwad.size());
  out->Commit();
}

void Kelvane::PlayLump(int number) {
  const SoundLump& sound = LumpSounds.at(static_cast<std::size_t>(number - 1));
  const auto wad = os_.Files.Open(WadPath());
  const Bytes lump = ReadLump(*wad, sound.Lump);
  const std::span<const std::uint8_t> samples = PlayedSamplesOf(lump);
  Card.SpeakerOn();
  PlayAtRate(Bytes(samples.begin(), samples.end()), sound.Header.Rate);
  // The key stays pending: it is the sound list's next command.
  os_.Keys.WaitForKey();
}

bool Kelvane::WriteLumps(const std::vector<std::pair<std::size_t, Bytes>>& writes) {
  if (writes.empty()) return true;
  {
    LockedWad locked(os_.Files, WadPath());
    platform::File& wad = locked.File();
    // The lumps must be where the start found them, whole inside the WAD.
    const auto directory = ReadWadDirectory(wad);
    bool unchanged = directory.has_value();
    std::int64_t first = 0;
    std::int64_t end = 0;
    if (unchanged) {
      const std::vector<SoundLump> now = SoundLumps(wad, *directory);
      std::map<std::string, WadLump> by_name;
      for (const SoundLump& sound : now) by_name[UpperCase(sound.Lump.Name)] = sound.Lump;
      first = LumpSounds[writes.front().first].Lump.Offset;
      for (const auto& [index, bytes] : writes) {
        const WadLump& lump = LumpSounds[index].Lump;
        const auto found = by_name.find(UpperCase(lump.Name));
        if (found == by_name.end() || !(found->second == lump) ||
            static_cast<std::int64_t>(bytes.size()) != lump.Size) {
          unchanged = false;
        }
        first = std::min(first, lump.Offset);
        end = std::max(end, lump.Offset + lump.Size);
      }
    }
    if (!unchanged) {
      TimedMessage(kWadChanged, kWadChanged.size());
      return false;
    }
    // One transaction over the stretch from the first lump to the end of the last: the bytes
    // between them are the WAD's own, which the journal leaves unwritten.
    WadLump stretch{"", first, end - first};
    Bytes bytes = ReadLump(wad, stretch);
    if (static_cast<std::int64_t>(bytes.size()) != stretch.Size) {
      TimedMessage(kWadChanged, kWadChanged.size());
      return false;
    }
    for (const auto& [index, lump_bytes] : writes) {
      std::copy(lump_bytes.begin(), lump_bytes.end(),
                bytes.begin() + (LumpSounds[index].Lump.Offset - first));
    }
    locked.Write(first, bytes);
  }
  for (const auto& [index, bytes] : writes) {
    SoundLump& sound = LumpSounds[index];
    const auto header = IsDmxSound(
        std::span<const std::uint8_t, kDmxHeaderSize>(bytes.data(), kDmxHeaderSize), sound.Lump.Size);
    if (!header) continue;  // every write is a sound's lump; this keeps the table honest if not
    sound.Header = *header;
    Sounds[static_cast<int>(index) + 1].Length = static_cast<std::int32_t>(sound.Header.Count);
  }
  return true;
}

void Kelvane::ReplaceLumpWith(const std::string& path) {
  platform::TextScreen& screen = os_.Screen;
  const int number = Sounds.CurrentSound;
  const SoundLump& sound = LumpSounds.at(static_cast<std::size_t>(number - 1));
  screen.GotoXY(5, 19);
  screen.TextColor(platform::kCyan);
  screen.TextBackground(platform::kBlack);
  screen.Write(PathQuestion(5, "Replace " + Sounds[number].Name + " with ", path, "? [Y/N]:"));
  const std::uint8_t key = os_.Keys.ReadKey();
  screen.GotoXY(5, 19);
  screen.Write(std::string(80, ' '));
  if (!IsYes(key)) return;
  const auto file = os_.Files.TryOpen(path);
  if (!file) return;
  const Bytes samples = NewSamples(*file, sound.Header.Rate, PlayableSpace(sound.Lump.Size));
  BackupSoundPwad();
  WriteLumps({{static_cast<std::size_t>(number - 1),
               SoundLumpBytes(sound.Lump.Size, sound.Header.Rate, samples)}});
}

void Kelvane::SaveSoundPwad() {
  platform::TextScreen& screen = os_.Screen;
  const std::string name = AskFileName("Enter Sound filename(.WAD):");
  if (name.size() > 4 && UpperCase(name.substr(name.size() - 4)) == ".WAD") {
    // A name from the root is taken as it is, any other in the WAD's directory.
    const std::string path = name.starts_with("/") ? name : InProgDir(ProgDir, name);
    if (UpperCase(Normal(path)) == UpperCase(Normal(WadPath()))) {
      screen.GotoXY(10, 20);
      screen.Write(std::string(QuestionColumns(10), ' '));
      TimedMessage(kItself, kItself.size());
    } else {
      const Bytes pwad = SoundPwad(os_.Files, WadPath(), LumpSounds);
      const auto out = os_.Files.Create(path);
      out->Write(pwad.data(), pwad.size());
      out->Commit();
    }
  }
  ClearQuestion();
}

void Kelvane::LoadSoundPwadFrom(const std::string& path) {
  platform::TextScreen& screen = os_.Screen;
  screen.GotoXY(10, 20);
  screen.TextColor(platform::kWhite);
  screen.TextBackground(platform::kBlack);
  // Only a WAD with sound lumps is offered; a file that cannot be opened offers nothing.
  const auto soundfile = os_.Files.TryOpen(path);
  const auto directory = soundfile ? ReadWadDirectory(*soundfile) : std::nullopt;
  const std::vector<SoundLump> offered =
      directory ? SoundLumps(*soundfile, *directory) : std::vector<SoundLump>{};
  if (!offered.empty()) {
    screen.Write(PathQuestion(10, "Load Soundfile ", path, " [Y/N]:"));
    if (IsYes(os_.Keys.ReadKey())) {
      std::map<std::string, std::size_t> ours;
      for (std::size_t i = 0; i < LumpSounds.size(); ++i) ours[UpperCase(LumpSounds[i].Lump.Name)] = i;
      std::vector<std::pair<std::size_t, Bytes>> writes;
      std::vector<std::string> lacking;
      for (const SoundLump& theirs : offered) {
        const auto found = ours.find(UpperCase(theirs.Lump.Name));
        if (found == ours.end()) {
          lacking.push_back(theirs.Lump.Name);
          continue;
        }
        const SoundLump& target = LumpSounds[found->second];
        const Bytes lump = ReadLump(*soundfile, theirs.Lump);
        Bytes bytes;
        if (theirs.Header.Rate == target.Header.Rate &&
            static_cast<std::int64_t>(lump.size()) <= target.Lump.Size) {
          // A lump that fits at the same rate goes in as it is, its paddings and any bytes
          // behind its count with it, so that a saved PWAD loads back to the same lumps.
          bytes.assign(static_cast<std::size_t>(target.Lump.Size), 128);
          std::copy(lump.begin(), lump.end(), bytes.begin());
        } else {
          const std::span<const std::uint8_t> played = PlayedSamples(lump, theirs.Header);
          const std::vector<float> converted = platform::ConvertRate(
              FromUnsigned8(played), theirs.Header.Rate, target.Header.Rate);
          bytes = SoundLumpBytes(target.Lump.Size, target.Header.Rate, ToUnsigned8(converted));
        }
        writes.emplace_back(found->second, std::move(bytes));
      }
      if (!writes.empty()) BackupSoundPwad();
      if (WriteLumps(writes)) {
        std::string report = "Loaded " + Grouped(static_cast<std::int64_t>(writes.size())) +
                             (writes.size() == 1 ? " sound." : " sounds.");
        if (!lacking.empty()) {
          report += " Not in the .WAD:";
          for (const std::string& name : lacking) report += " " + name;
        }
        if (report.size() > kMessageColumns) report = report.substr(0, kMessageColumns - 3) + "...";
        screen.GotoXY(10, 20);
        screen.Write(std::string(QuestionColumns(10), ' '));
        TimedMessage(ShownName(report, report.size()), report.size());
      }
    }
  }
  ClearQuestion();
}

}  // namespace kelvane
