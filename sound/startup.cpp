// SPDX-License-Identifier: GPL-2.0-or-later
// Kelvane's start and run: the constructor, Run with its loop over the two panes, and the
// start-up from the command line and the title line to the backup: the game directory
// (FindProgDir), the WAD and its version (IdentifyWad), the sound names (InitSoundNames), the
// card, and the places of the sounds in the WAD (SearchSamples, over the sample search of
// sound_table.h). With -w the WAD's own steps take the place of those for the game's WAD
// (OpenNamedWad, FindLumpSounds, CheckSoundBackup, in named_wad.cpp).
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "kelvane.h"
#include "locked_wad.h"
#include "sound_table.h"

namespace kelvane {

namespace {

constexpr std::int32_t kShareware099Size = 4207819;
constexpr std::int32_t kShareware110Size = 4274218;
constexpr std::int32_t kShareware099Offset = 1201959;
constexpr std::int32_t kShareware110Offset = 1268358;
constexpr std::int32_t kCommercialOffset = 2891100;

// Opens `name` in `dir` under any case of its letters, as DOS would find it: the name as given
// first, then the other spellings present in the directory in name order. The first that opens
// wins and its name is stored in `found`; a WAD that cannot be opened for writing counts as
// missing. Returns nullptr when none opens.
std::unique_ptr<platform::File> OpenAnyCase(platform::Files& files, platform::Directories& dirs,
                                            const std::string& dir, const std::string& name,
                                            std::string& found) {
  for (const std::string& spelling : dirs.NameSpellings(dir, name)) {
    if (auto file = files.TryOpen(dir + spelling)) {
      found = spelling;
      return file;
    }
  }
  return nullptr;
}

// Takes the lock of the WAD found at `path` and recovers it before anything of it is looked at:
// a change that a writer left unfinished is rolled back, and the line below says so. Gives the
// WAD's size after that.
std::int64_t RecoveredSize(platform::Files& files, platform::TextScreen& screen,
                           std::unique_ptr<platform::File> wad, const std::string& path,
                           const std::string& name) {
  LockedWad locked(files, std::move(wad), path);
  if (locked.Recovered() == wad_journal::recovery::rolled_back) {
    screen.WriteLn("Rolled back an unfinished change to " + name + ".");
  }
  return locked.File().Size();
}

}  // namespace

Kelvane::Kelvane(Services services, std::vector<std::string> args)
    : Card(services.Ports), os_(services), args_(std::move(args)) {}

int Kelvane::Run() {
  try {
    StartUp();
    InitFileBrowser();
    DrawSoundRows();
    DrawStaticScreen();
    ActivePane = Pane::SoundList;
    ShowFileInfo();
    do {
      if (ActivePane == Pane::SoundList) {
        DrawFileFrame(PaneStyle::Inactive);
        DrawSoundFrame(PaneStyle::Active);
        SoundListPane();
      }
      if (ActivePane == Pane::FileBrowser) {
        DrawSoundFrame(PaneStyle::Inactive);
        DrawFileFrame(PaneStyle::Active);
        FileBrowserPane();
      }
    } while (ActivePane != Pane::Quit);
    os_.Screen.TextColor(platform::kLightGray);
    os_.Screen.TextBackground(platform::kBlack);
    os_.Screen.ClrScr();
    Card.SpeakerOff();
    return 0;
  } catch (const ProgramEnd& end) {
    return end.Code;
  }
}

void Kelvane::StartUp() {
  platform::TextScreen& screen = os_.Screen;
  SkipCardInit = false;
  Speed = 50;
  Sounds.Cursor.ToStart();
  FindProgDir();
  const CommandLine line = ParseCommandLine(args_);
  SkipCardInit = line.SkipCardInit;
  NamedWad = line.Wad;

  screen.TextBackground(platform::kBlack);
  screen.ClrScr();
  const std::string title = "Kelvane v1.0";
  const std::size_t left = (platform::TextScreen::kColumns - title.size()) / 2;
  const std::size_t right = platform::TextScreen::kColumns - title.size() - left;
  screen.TextColor(platform::kYellow);
  screen.TextBackground(platform::kRed);
  screen.Write(std::string(left, ' ') + title + std::string(right, ' '));
  screen.TextColor(platform::kLightGray);
  screen.TextBackground(platform::kBlack);

  if (NamedWadMode()) {
    OpenNamedWad();
  } else {
    IdentifyWad();
    screen.Write("Checking .WAD type-");
    if (Shareware) {
      if (SoundOffset == kShareware099Offset) VersionLabel = "0.99";
      if (SoundOffset == kShareware110Offset) VersionLabel = "1.10";
      screen.Write("Shareware version ");
      screen.Write(VersionLabel);
      screen.WriteLn(" detected.");
    } else {
      screen.WriteLn("Commercial version detected.");
    }
  }

  InitSoundNames();
  Card.DetectBlaster();
  if (Card.CardPresent()) {
    screen.WriteLn("SoundBlaster detected.");
  } else {
    screen.WriteLn("Soundblaster not detected!");
    screen.WriteLn(" You will not here the samples play..(obviously!)..");
  }
  if (Card.CardPresent() && !SkipCardInit) {
    screen.WriteLn("Initializing Soundblaster...");
    if (!Card.ResetDSP()) {
      screen.WriteLn("Unable to initialize SoundBlaster.");
      throw ProgramEnd{1};
    }
  }

  screen.Write("Searching for Samples...");
  if (NamedWadMode()) {
    FindLumpSounds();
  } else {
    SearchSamples();
  }
  screen.WriteLn();
  screen.Write("Checking for original sounds..");
  if (NamedWadMode()) {
    CheckSoundBackup();
  } else {
    BackupSounds();
  }
}

void Kelvane::FindProgDir() {
  const std::string path = os_.Dirs.ProgramPath();
  const std::size_t slash = path.rfind('/');
  ProgDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // An installed program lives apart from the game (in /usr/games): where its own directory
  // holds neither WAD, the game directory is the current one, for the WAD, the backups and the
  // saves alike.
  for (const char* wad : {"DOOM1.WAD", "DOOM.WAD"}) {
    for (const std::string& spelling : os_.Dirs.NameSpellings(ProgDir, wad)) {
      if (os_.Dirs.Exists(ProgDir + spelling)) return;
    }
  }
  const std::string current = os_.Dirs.CurrentDir();
  ProgDir = current.ends_with("/") ? current : current + "/";
}

void Kelvane::IdentifyWad() {
  std::string shareware_name;
  std::string commercial_name;
  std::int64_t shareware_size = 0;
  bool shareware_found = false;
  if (auto wad = OpenAnyCase(os_.Files, os_.Dirs, ProgDir, "DOOM1.WAD", shareware_name)) {
    shareware_found = true;
    shareware_size = RecoveredSize(os_.Files, os_.Screen, std::move(wad), ProgDir + shareware_name,
                                   shareware_name);
  } else {
    Shareware = false;
  }
  auto commercial = OpenAnyCase(os_.Files, os_.Dirs, ProgDir, "DOOM.WAD", commercial_name);
  const bool commercial_found = commercial != nullptr;
  if (commercial_found) {
    RecoveredSize(os_.Files, os_.Screen, std::move(commercial), ProgDir + commercial_name,
                  commercial_name);
  } else {
    Shareware = true;
  }

  if (!shareware_found && !commercial_found) {
    os_.Screen.ClrScr();
    os_.Screen.WriteLn("DOOM1.WAD or DOOM.WAD file not found.");
    os_.Screen.WriteLn("You must run this from your DOOM directory!");
    throw ProgramEnd{0};
  }
  if (!Shareware) {
    SoundOffset = kCommercialOffset;
    WadName = commercial_name;
    return;
  }
  if (shareware_size == kShareware099Size || shareware_size == kShareware110Size) {
    SoundOffset = shareware_size == kShareware099Size ? kShareware099Offset : kShareware110Offset;
    WadName = shareware_name;
    return;
  }
  os_.Screen.WriteLn();
  os_.Screen.WriteLn("Incompatable version of DOOM. Read KELVANE.DOC!");
  throw ProgramEnd{0};
}

void Kelvane::InitSoundNames() {
  for (int i = 1; i <= kTotalSoundCount; ++i) Sounds[i].Name = SoundName(i);
}

void Kelvane::SearchSamples() {
  const int target = Shareware ? kBaseSoundCount : kTotalSoundCount;
  const std::unique_ptr<platform::File> file = os_.Files.Open(WadPath());
  const SearchProgress progress{[&] { os_.Screen.Write("."); },
                                [&] {
                                  os_.Screen.WriteLn();
                                  os_.Screen.Write("Searching for Commercial Version Samples...");
                                }};
  const std::vector<SoundPlace> places =
      FindSoundPlaces(ReaderOf(*file), SoundOffset, target, progress);
  for (std::size_t i = 0; i < places.size(); ++i) {
    Sounds[static_cast<int>(i) + 1].Position = places[i].Position;
    Sounds[static_cast<int>(i) + 1].Length = places[i].Length;
  }
  Sounds.SoundCount = static_cast<std::uint8_t>(places.size());
}

}  // namespace kelvane
