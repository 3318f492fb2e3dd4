// KELVANE, the sound editor: one object owns the program's shared state and the platform
// services it runs on, and the editor's operations are its members, so every test starts from a
// fresh program. The members are implemented by topic:
//   startup.cpp       StartUp, FindProgDir, IdentifyWad, Run (start-up sequence and run loop)
//   sound_table.cpp   InitSoundNames, SearchSamples
//   playback.cpp      PlaySound, PlayFile
//   soundfiles.cpp    BackupSounds, Save/Load of .DAT and .DAC soundfiles
//   painters.cpp      DrawStaticScreen, the frames and the rows of both panes
//   panes.cpp         InitFileBrowser, SoundListPane, FileBrowserPane, ChangeDirectory
//   replace.cpp       ReplaceSound
//   file_info.cpp     ShowFileInfo
//   file_list.cpp     ReadFileList, SelectedFilePath
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "directories.h"
#include "files.h"
#include "keyboard.h"
#include "port_bus.h"
#include "sound_blaster.h"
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

// One entry of the file browser's listing.
struct FileEntry {
  std::string Name;      // shown: 12 columns, blank-filled; a longer name is cut with a mark
  std::string SizeText;  // "<DIR>" or the decimal size, blank-filled to 9 characters
  std::string FileName;  // the whole name, used for paths
};

// An end of the program with an exit code (not-found, refusals, declined backup, quit).
struct ProgramEnd {
  int Code;
};

inline constexpr int kPaneRows = 15;
inline constexpr int kMaxFiles = 300;
inline constexpr std::int32_t kDatFileSize = 499712;
inline constexpr std::int32_t kDacFileSize = 142336;
// A replacement or a load that would write past the end of the WAD (a damaged WAD, or one cut
// short while the program runs) is refused with this timed message; the WAD never grows.
inline constexpr std::string_view kPastWadEnd = "Would write past end of .WAD! Nothing written.";

class Kelvane {
 public:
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
  // Sound table.
  void InitSoundNames();
  void SearchSamples();
  // Playing.
  void PlaySound(std::int32_t position, std::int32_t length);
  void PlayFile(const std::string& path);
  // Soundfiles.
  void BackupSounds();
  void SaveBaseSounds(const std::string& name);
  void SaveExtraSounds(const std::string& name);
  void LoadDatFile(const std::string& path);
  void LoadDacFile(const std::string& path);
  void LoadSoundfile();
  void SaveSoundfile();
  // LoadSoundfile's prompt and load for a browser path (LoadSoundfile passes SelectedFilePath).
  void LoadSoundfileFrom(const std::string& path);
  // A message at 5,20 for 1.5 s, then `blanks` blanks over it.
  void TimedMessage(std::string_view text, std::size_t blanks);
  // Screen painters.
  void DrawStaticScreen();
  void DrawSoundFrame(int style);
  void DrawFileFrame(int style);
  void DrawSoundRows();
  void DrawFileRows();
  // Panes.
  void InitFileBrowser();
  void SoundListPane();
  void FileBrowserPane();
  void ChangeDirectory();
  // Replacement and the information panel.
  void ReplaceSound();
  // ReplaceSound's prompt and replacement for a browser path (ReplaceSound passes
  // SelectedFilePath).
  void ReplaceSoundWith(const std::string& path);
  void ShowFileInfo();
  // Directory listing.
  void ReadFileList(bool startup);
  std::string SelectedFilePath();
  bool SelectedIsDirectory() const;

  // The WAD's path: ProgDir followed by WadName.
  std::string WadPath() const { return ProgDir + WadName; }

  // Shared state, with the start values of the design.
  std::string ProgDir;
  std::string WadName;
  bool Shareware = false;
  std::int32_t SoundOffset = 0;
  std::string VersionLabel;
  bool SkipCardInit = false;
  std::int16_t Speed = 50;
  std::array<SoundEntry, kTotalSoundCount + 1> Sounds{};  // entries 1 to 61
  std::uint8_t SoundCount = 0;
  std::uint8_t CurrentSound = 1;
  std::int16_t ListTop = 1;
  std::int16_t ListRow = 1;
  std::uint8_t ActivePane = 0;
  std::uint8_t LastKey = 0;
  std::array<FileEntry, kMaxFiles + 1> FileList{};  // entries 1 to 300
  int FileCount = 0;
  int FileTop = 1;
  int FileRow = 1;
  SoundBlaster Card;

 private:
  // dir + name under the spelling by which DOS would find it: the first of the name's spellings
  // in `dir` that exists, else the name as given. A name with a directory part is joined as is.
  std::string InProgDir(const std::string& dir, const std::string& name) const;

  Services os_;
  std::vector<std::string> args_;
};

}  // namespace kelvane
