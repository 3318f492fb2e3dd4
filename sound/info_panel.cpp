// SPDX-License-Identifier: GPL-2.0-or-later
// Kelvane's information panel (ShowFileInfo): the speed beside the legend, the lump and rate of
// the current sound with -w, and the verdict on the browser's highlighted file at 37,21 and
// 37,22. It gathers the facts that JudgeFile (file_info.h) needs, no more, and paints its verdict.
#include <string>

#include "dmx_sound.h"
#include "figures.h"
#include "file_info.h"
#include "kelvane.h"
#include "shown_text.h"
#include "sound_file.h"
#include "wad_directory.h"

namespace kelvane {

namespace {

constexpr int kInfoColumn = 37;
constexpr int kInfoWidth = 44;  // columns 37 to 80
constexpr int kLumpColumn = 40;
// Columns 40 to 79: a write into column 80 of the last row would scroll the screen.
constexpr int kLumpWidth = 40;

}  // namespace

void Kelvane::ShowFileInfo() {
  platform::TextScreen& screen = os_.Screen;
  screen.TextBackground(platform::kBlack);
  for (const int row : {21, 22}) {
    screen.GotoXY(kInfoColumn, row);
    screen.Write(std::string(kInfoWidth, ' '));
  }

  screen.GotoXY(32, 18);
  screen.Write(std::string(9, ' '));
  screen.GotoXY(32, 18);
  screen.TextColor(platform::kLightMagenta);
  screen.Write("Speed:");
  screen.TextColor(platform::kBrown);
  screen.Write(std::to_string(Speed) + " ");

  // The facts are gathered only as far as the verdict needs them: a directory is not queried,
  // and a file is opened only when no attribute decides.
  FileFacts facts;
  facts.IsDirectory = Browser.SelectedIsDirectory();
  facts.SoundLength = Sounds[Sounds.CurrentSound].Length;
  facts.SoundRate = CurrentRate();
  facts.NamedWad = NamedWadMode();
  if (facts.NamedWad) {
    const SoundLump& sound = LumpSounds.at(static_cast<std::size_t>(Sounds.CurrentSound - 1));
    facts.SoundLength = static_cast<std::int32_t>(PlayableSpace(sound.Lump.Size));
  }
  if (!facts.IsDirectory) {
    facts.Path = SelectedFilePath();
    // A failed query counts as no attribute set; whether the file opens then decides.
    facts.Attributes = os_.Dirs.Attributes(facts.Path).value_or(0);
    if ((facts.Attributes & kVerdictAttributes) == 0) {
      if (const auto file = os_.Files.TryOpen(facts.Path)) {
        facts.Size = file->Size();
        facts.SoundFile = platform::ProbeSoundFile(*file);
        if (facts.NamedWad) {
          if (const auto directory = ReadWadDirectory(*file)) {
            facts.WadSounds.emplace(directory->Magic,
                                    static_cast<int>(SoundLumps(*file, *directory).size()));
          }
        }
      }
    }
  }
  if (facts.NamedWad) {
    // The highlighted sound's lump and rate, below the speed keys.
    const SoundLump& sound = LumpSounds.at(static_cast<std::size_t>(Sounds.CurrentSound - 1));
    screen.GotoXY(kLumpColumn, 25);
    screen.Write(std::string(kLumpWidth, ' '));
    screen.GotoXY(kLumpColumn, 25);
    screen.TextColor(platform::kCyan);
    screen.Write(ShownName("Lump " + sound.Lump.Name + ", " + Grouped(sound.Header.Rate) + " Hz",
                           kLumpWidth));
    screen.TextColor(platform::kBrown);
  }
  const FileVerdict verdict = JudgeFile(facts);
  screen.GotoXY(kInfoColumn, 21);
  if (verdict.Colour) screen.TextColor(*verdict.Colour);
  screen.Write(verdict.First);
  if (!verdict.Second.empty()) {
    screen.GotoXY(kInfoColumn, 22);
    screen.Write(verdict.Second);
  }
}

}  // namespace kelvane
