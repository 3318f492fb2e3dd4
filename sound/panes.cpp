// SPDX-License-Identifier: GPL-2.0-or-later
// Kelvane's two panes and their keys: the file browser's first listing (InitFileBrowser), the key
// loop of the sound list and of the file browser (SoundListPane, FileBrowserPane, PaneLoop), the
// commands that both take (CommonCommand: speed, load, save, quit) and the browser's move into
// another directory (ChangeDirectory).
#include <limits>
#include <string>

#include "kelvane.h"

namespace kelvane {

namespace {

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
  os_.Screen.TextColor(platform::kLightGray);
  os_.Screen.TextBackground(platform::kBlack);
  os_.Screen.ClrScr();
  ReadFileList(true);
  DrawFileRows();
}

void Kelvane::SoundListPane() { PaneLoop(Pane::SoundList); }

void Kelvane::FileBrowserPane() { PaneLoop(Pane::FileBrowser); }

void Kelvane::PaneLoop(Pane pane) {
  const bool sounds = pane == Pane::SoundList;
  PaneCursor& cursor = sounds ? Sounds.Cursor : Browser.Cursor;
  do {
    if (sounds) {
      DrawSoundRows();
    } else {
      DrawFileRows();
    }
    LastKey = os_.Keys.ReadKey();
    if (LastKey == platform::kKeyUp) cursor.MoveUp();
    if (LastKey == platform::kKeyDown) {
      cursor.MoveDown(sounds ? Sounds.SoundCount : Browser.FileCount);
    }
    if (LastKey == platform::kKeyUp || LastKey == platform::kKeyDown) {
      Sounds.SelectHighlighted();
      ShowFileInfo();
    } else if (!CommonCommand(LastKey)) {
      if (sounds) {
        if (LastKey == 'p') {
          if (NamedWadMode()) {
            PlayLump(Sounds.Selected());
          } else {
            const SoundEntry& sound = Sounds[Sounds.Selected()];
            PlaySound(sound.Position, sound.Length);
          }
        }
        if (LastKey == platform::kKeyRight) ActivePane = Pane::FileBrowser;
      } else {
        if (LastKey == platform::kKeyEnter && Browser.SelectedIsDirectory()) ChangeDirectory();
        if (LastKey == 'p' && !Browser.SelectedIsDirectory()) {
          Card.SpeakerOn();
          PlayFile(SelectedFilePath());
          Card.SpeakerOff();
        }
        if (LastKey == platform::kKeyLeft) ActivePane = Pane::SoundList;
      }
    }
    if (sounds) Sounds.SelectHighlighted();
  } while (ActivePane == pane);
  if (sounds) {
    Sounds.SelectHighlighted();
    LastKey = 0;
  }
}

bool Kelvane::CommonCommand(std::uint8_t key) {
  switch (key) {
    case 'r':
      if (!Browser.SelectedIsDirectory()) ReplaceSound();
      return true;
    case 'q':
      ActivePane = Pane::Quit;
      return true;
    case 'd':
      SlowerSpeed(Speed);
      ShowFileInfo();
      return true;
    case 'i':
      FasterSpeed(Speed);
      ShowFileInfo();
      return true;
    case 'l':
      if (NamedWadMode()) {
        LoadSoundPwadFrom(SelectedFilePath());
      } else {
        LoadSoundfile();
      }
      return true;
    case 's':
      if (NamedWadMode()) {
        SaveSoundPwad();
      } else {
        SaveSoundfile();
      }
      return true;
    default:
      return false;
  }
}

void Kelvane::ChangeDirectory() {
  const std::string current = os_.Dirs.CurrentDir();
  const FileEntry& entry = Browser.SelectedEntry();
  if (entry.Name.starts_with("..")) {
    // The parent is the path cut before its last "/"; cutting "/home" leaves the root.
    std::string parent = current.substr(0, current.rfind('/'));
    if (parent.find('/') == std::string::npos) parent += '/';
    os_.Dirs.ChangeDir(parent);
  } else if (!entry.Name.starts_with(". ")) {
    os_.Dirs.ChangeDir(entry.FileName);
  }
  os_.Screen.TextColor(platform::kLightGray);
  os_.Screen.TextBackground(platform::kBlack);
  for (int row = 4; row <= 17; ++row) {
    os_.Screen.GotoXY(45, row);
    os_.Screen.Write(std::string(26, ' '));
  }
  ReadFileList(false);
  LastKey = ' ';
}

}  // namespace kelvane
