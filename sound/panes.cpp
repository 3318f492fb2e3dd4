#include <limits>
#include <string>

#include "kelvane.h"

namespace kelvane {

namespace {

constexpr std::uint8_t kKeyUp = 72;
constexpr std::uint8_t kKeyDown = 80;
constexpr std::uint8_t kKeyLeft = 75;
constexpr std::uint8_t kKeyRight = 77;
constexpr std::uint8_t kKeyEnter = 13;
constexpr std::int16_t kFastestSpeed = 25;

// "d": one more port read per sample. The count stops at the top of its range instead of wrapping
// to a negative delay.
void SlowerSpeed(std::int16_t& speed) {
  if (speed < std::numeric_limits<std::int16_t>::max()) ++speed;
}

// "i": one port read less per sample, never below the fastest setting.
void FasterSpeed(std::int16_t& speed) {
  --speed;
  if (speed == kFastestSpeed - 1) speed = kFastestSpeed;
}

}  // namespace

void Kelvane::InitFileBrowser() {
  os_.Screen.TextColor(7);
  os_.Screen.TextBackground(0);
  os_.Screen.ClrScr();
  ReadFileList(true);
  FileTop = 1;
  FileRow = 1;
  DrawFileRows();
}

void Kelvane::SoundListPane() {
  do {
    DrawSoundRows();
    LastKey = os_.Keys.ReadKey();
    if (LastKey == kKeyUp) {
      if (ListRow > 1) {
        --ListRow;
      } else if (ListTop > 1) {
        --ListTop;
      }
    }
    if (LastKey == kKeyDown) {
      if (ListRow < kPaneRows) {
        ++ListRow;
      } else if (ListTop + kPaneRows - 1 < SoundCount) {
        ++ListTop;
      }
    }
    if (LastKey == kKeyUp || LastKey == kKeyDown) {
      CurrentSound = static_cast<std::uint8_t>(ListTop + ListRow - 1);
      ShowFileInfo();
    }
    if (LastKey == 'r' && !SelectedIsDirectory()) ReplaceSound();
    if (LastKey == 'q') ActivePane = 3;
    if (LastKey == 'd') {
      SlowerSpeed(Speed);
      ShowFileInfo();
    }
    if (LastKey == 'i') {
      FasterSpeed(Speed);
      ShowFileInfo();
    }
    if (LastKey == 'p') {
      const SoundEntry& sound = Sounds[static_cast<std::size_t>(ListTop + ListRow - 1)];
      PlaySound(sound.Position, sound.Length);
    }
    if (LastKey == 'l') LoadSoundfile();
    if (LastKey == 's') SaveSoundfile();
    if (LastKey == kKeyRight) ++ActivePane;
    CurrentSound = static_cast<std::uint8_t>(ListTop + ListRow - 1);
  } while (ActivePane == 1);
  CurrentSound = static_cast<std::uint8_t>(ListTop + ListRow - 1);
  LastKey = 0;
}

void Kelvane::FileBrowserPane() {
  do {
    DrawFileRows();
    LastKey = os_.Keys.ReadKey();
    if (LastKey == kKeyUp) {
      if (FileRow > 1) {
        --FileRow;
      } else if (FileTop > 1) {
        --FileTop;
      }
    }
    if (LastKey == kKeyDown) {
      if (FileRow < kPaneRows && FileRow != FileCount) {
        ++FileRow;
      } else if (FileTop + kPaneRows - 1 < FileCount) {
        ++FileTop;
      }
    }
    if (LastKey == kKeyUp || LastKey == kKeyDown) {
      CurrentSound = static_cast<std::uint8_t>(ListTop + ListRow - 1);
      ShowFileInfo();
    }
    if (LastKey == kKeyEnter && SelectedIsDirectory()) ChangeDirectory();
    if (LastKey == 'p' && !SelectedIsDirectory()) {
      Card.SpeakerOn();
      PlayFile(SelectedFilePath());
      Card.SpeakerOff();
    }
    if (LastKey == 'd') {
      SlowerSpeed(Speed);
      ShowFileInfo();
    }
    if (LastKey == 'i') {
      FasterSpeed(Speed);
      ShowFileInfo();
    }
    if (LastKey == 'q') ActivePane = 3;
    if (LastKey == 'r' && !SelectedIsDirectory()) ReplaceSound();
    if (LastKey == 'l') LoadSoundfile();
    if (LastKey == 's') SaveSoundfile();
    if (LastKey == kKeyLeft) --ActivePane;
  } while (ActivePane == 2);
}

void Kelvane::ChangeDirectory() {
  const std::string current = os_.Dirs.CurrentDir();
  const FileEntry& entry = FileList[static_cast<std::size_t>(FileTop + FileRow - 1)];
  if (entry.Name.starts_with("..")) {
    // The parent is the path cut before its last "/"; cutting "/home" leaves the root.
    std::string parent = current.substr(0, current.rfind('/'));
    if (parent.find('/') == std::string::npos) parent += '/';
    os_.Dirs.ChangeDir(parent);
  } else if (!entry.Name.starts_with(". ")) {
    os_.Dirs.ChangeDir(entry.FileName);
  }
  os_.Screen.TextColor(7);
  os_.Screen.TextBackground(0);
  for (int row = 4; row <= 17; ++row) {
    os_.Screen.GotoXY(45, row);
    os_.Screen.Write(std::string(26, ' '));
  }
  ReadFileList(false);
  FileTop = 1;
  FileRow = 1;
  LastKey = ' ';
}

}  // namespace kelvane
