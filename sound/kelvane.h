// SPDX-License-Identifier: GPL-2.0-or-later
// KELVANE, the sound editor: one object owns the program's shared state and the platform
// services it runs on, and the editor's operations are its members, so every test starts from a
// fresh program. The members are declared below in groups, one for each file that defines them,
// each group headed by that file's name; each of those files opens with what it owns. Its state
// is in types of their own: the sound table with the sound list's cursor (SoundList,
// sound_list.h), the file browser's listing and cursor (FileBrowser, file_browser.h), and the
// active pane (Pane).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "directories.h"
#include "file_browser.h"
#include "files.h"
#include "keyboard.h"
#include "pane_cursor.h"
#include "port_bus.h"
#include "sound_blaster.h"
#include "sound_list.h"
#include "wad_directory.h"
#include "sound_table.h"
#include "text_screen.h"

namespace kelvane {

// The platform services the editor runs on; the real program and the tests fill them.
struct Services {
  platform::Files& Files;
  platform::Directories& Dirs;
  platform::TextScreen& Screen;
  platform::Keyboard& Keys;
  platform::Clock& Time;
  platform::PortBus& Ports;
};

// An end of the program with an exit code (not-found, refusals, declined backup, quit).
struct ProgramEnd {
  int Code;
};

// The pane that has the keyboard; the run loop ends when a pane chooses Quit.
enum class Pane { SoundList, FileBrowser, Quit };

// How a pane's frame is drawn: bright while the pane has the keyboard, dark otherwise.
enum class PaneStyle { Active, Inactive };

// A replacement or a load that would write past the end of the WAD (a damaged WAD, or one cut
// short while the program runs) is refused with this timed message; the WAD never grows.
inline constexpr std::string_view kPastWadEnd = "Would write past end of .WAD! Nothing written.";

class Kelvane {
 public:
  // startup.cpp
  // `args` are the command-line words after the program name.
  Kelvane(Services services, std::vector<std::string> args);
  // Runs the whole program and returns its exit code. A run-time error leaves as
  // platform::RuntimeError for the caller to report after the terminal is restored.
  int Run();
  // Start-up: the start-up phase alone, from the title line to the backup (the text that the
  // main screen then replaces); may end the program with ProgramEnd.
  void StartUp();
  void FindProgDir();
  void IdentifyWad();
  void InitSoundNames();
  void SearchSamples();

  // playback.cpp
  void PlaySound(std::int32_t position, std::int32_t length);
  void PlayFile(const std::string& path);

  // soundfiles.cpp
  void BackupSounds();
  void SaveBaseSounds(const std::string& name);
  void SaveExtraSounds(const std::string& name);
  void LoadDatFile(const std::string& path);
  void LoadDacFile(const std::string& path);
  void LoadSoundfile();
  void SaveSoundfile();
  // LoadSoundfile's prompt and load for a browser path (LoadSoundfile passes SelectedFilePath).
  void LoadSoundfileFrom(const std::string& path);

  // painters.cpp
  void DrawStaticScreen();
  void DrawSoundFrame(PaneStyle style);
  void DrawFileFrame(PaneStyle style);
  void DrawSoundRows();
  void DrawFileRows();
  // A message at 5,20 for 1.5 s, then `blanks` blanks over it.
  void TimedMessage(std::string_view text, std::size_t blanks);
  // `question` at 10,20 in white on black, and the line typed after it.
  std::string AskFileName(std::string_view question);
  // Blanks over the question line from 10,20, the cursor then on the row below.
  void ClearQuestion();

  // panes.cpp
  void InitFileBrowser();
  void SoundListPane();
  void FileBrowserPane();
  void ChangeDirectory();

  // replace.cpp
  void ReplaceSound();
  // ReplaceSound's prompt and replacement for a browser path (ReplaceSound passes
  // SelectedFilePath).
  void ReplaceSoundWith(const std::string& path);

  // info_panel.cpp
  void ShowFileInfo();

  // named_wad.cpp: a WAD named with -w, edited through its directory. Start-up: the WAD's
  // line, its sound lumps and the backup's line; each may end the program.
  void OpenNamedWad();
  void FindLumpSounds();
  void CheckSoundBackup();
  // Sound `number` as the engines play it, at its rate at Speed 50.
  void PlayLump(int number);
  void ReplaceLumpWith(const std::string& path);
  void SaveSoundPwad();
  void LoadSoundPwadFrom(const std::string& path);
  // The backup PWAD beside the WAD: its path, and its making before the first change.
  std::string BackupPwadPath() const;
  void BackupSoundPwad();
  // Writes each lump's new bytes (its whole size) over sound lump LumpSounds[index], under the
  // WAD's lock and only when the WAD's directory still has every lump where it was; false, with
  // a timed message and nothing written, otherwise.
  bool WriteLumps(const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>& writes);

  // rate_playback.cpp: playing at a sound's rate.
  // `samples` sent to the card so that at Speed 50 they last as long as at `rate`.
  void PlayAtRate(const std::vector<std::uint8_t>& samples, std::uint32_t rate);
  // The browser's file played where it is a sound file, or where the WAD was named with -w (at
  // the current sound's rate); false where PlayFile plays its bytes as they always were played.
  bool PlayAtSoundRate(const std::string& path);
  // The rate of the current sound: its lump's with -w, else the game's 11,025 Hz.
  std::uint32_t CurrentRate() const;

  // file_list.cpp
  // The browser's listing of the current directory, made again (FileBrowser::List).
  void ReadFileList(bool startup);
  // The current directory, "/" and the highlighted entry's whole name.
  std::string SelectedFilePath();

  // kelvane.h (defined here)
  // The WAD's path: ProgDir followed by WadName.
  std::string WadPath() const { return ProgDir + WadName; }
  // Whether the WAD was named with -w; ProgDir is then its directory and WadName its name.
  bool NamedWadMode() const { return NamedWad.has_value(); }

  // Shared state, with its start values.
  std::string ProgDir;
  std::string WadName;
  bool Shareware = false;
  std::int32_t SoundOffset = 0;
  std::string VersionLabel;
  bool SkipCardInit = false;
  std::int16_t Speed = 50;
  SoundList Sounds;
  FileBrowser Browser;
  Pane ActivePane = Pane::SoundList;
  std::uint8_t LastKey = 0;
  SoundBlaster Card;
  // -w: the WAD as it was named, and its sound lumps (sound n is LumpSounds[n - 1]).
  std::optional<std::string> NamedWad;
  std::vector<SoundLump> LumpSounds;

 private:
  // panes.cpp
  // The loop of `pane` (SoundList or FileBrowser): paints its rows, reads a key, scrolls its list
  // on Up and Down and runs the commands, until the active pane is another one.
  void PaneLoop(Pane pane);
  // The commands that both panes take; true when `key` was one of them.
  bool CommonCommand(std::uint8_t key);

  // file_list.cpp
  // dir + name under the spelling by which DOS would find it: the first of the name's spellings
  // in `dir` that exists, else the name as given. A name with a directory part is joined as is.
  std::string InProgDir(const std::string& dir, const std::string& name) const;

  Services os_;
  std::vector<std::string> args_;
};

}  // namespace kelvane
