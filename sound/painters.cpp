#include <string>

#include "kelvane.h"

namespace kelvane {

namespace {

// Code page 437 line drawing.
constexpr char kVertical = static_cast<char>(186);
constexpr char kTopRight = static_cast<char>(187);
constexpr char kBottomRight = static_cast<char>(188);
constexpr char kBottomLeft = static_cast<char>(200);
constexpr char kTopLeft = static_cast<char>(201);
constexpr char kHorizontal = static_cast<char>(205);

constexpr int kFirstPaneRow = 3;
constexpr int kSoundNameWidth = 20;

struct LegendEntry {
  int column;  // 0: right after the entry before
  int row;
  const char* key;
  const char* rest;
};

constexpr LegendEntry kLegend[] = {
    {40, 23, "I", "ncrease playback speed"},
    {40, 24, "D", "ecrease playback speed"},
    {3, 21, "P", "lay  "},
    {0, 21, "R", "eplace  "},
    {0, 21, "Q", "uit  "},
    {3, 22, "L", "oad DOOM soundfile (.DAT/.DAC)"},
    {3, 23, "S", "ave DOOM soundfile (.DAT/.DAC)"},
};

void WriteAt(platform::TextScreen& screen, int column, int row, int colour,
             const std::string& text) {
  screen.GotoXY(column, row);
  screen.TextColor(colour);
  screen.Write(text);
}

}  // namespace

void Kelvane::DrawStaticScreen() {
  platform::TextScreen& screen = os_.Screen;
  screen.TextBackground(0);
  WriteAt(screen, 34, 3, 9, "USE");
  screen.TextBackground(3);
  WriteAt(screen, 32, 4, 4, "<--");
  WriteAt(screen, 37, 4, 4, "-->");
  screen.TextBackground(0);
  WriteAt(screen, 29, 5, 9, "LEFT and RIGHT");
  WriteAt(screen, 30, 6, 9, " TO SWITCH");
  WriteAt(screen, 30, 8, 9, "UP and DOWN");
  WriteAt(screen, 30, 9, 9, " to Scroll");

  WriteAt(screen, 31, 11, 4, "K");
  screen.TextColor(12);
  screen.Write("elvane");
  screen.GotoXY(38, 12);
  for (const auto& [letter, colour] : {std::pair{"v", 14}, {"1", 15}, {".", 8}, {"0", 7}}) {
    screen.TextColor(colour);
    screen.Write(letter);
  }

  for (const LegendEntry& entry : kLegend) {
    if (entry.column != 0) screen.GotoXY(entry.column, entry.row);
    screen.TextColor(3);
    screen.Write("[");
    screen.TextColor(4);
    screen.Write(entry.key);
    screen.TextColor(3);
    screen.Write("]");
    screen.TextColor(14);
    screen.Write(entry.rest);
  }

  if (!Shareware) {
    WriteAt(screen, 3, 25, 5, "* ");
    screen.TextColor(7);
    screen.Write("Commercial version of DOOM sounds.");
  }
}

void Kelvane::DrawSoundFrame(int style) {
  platform::TextScreen& screen = os_.Screen;
  const bool active = style == 1;
  const int frame = active ? 9 : 8;
  screen.TextBackground(0);
  WriteAt(screen, 1, 2, frame, std::string(3, kHorizontal));
  screen.TextColor(active ? 10 : 8);
  screen.Write("Sound");
  screen.TextColor(frame);
  screen.Write(std::string(11, kHorizontal));
  screen.TextColor(active ? 3 : 8);
  screen.Write("Length");
  screen.TextColor(frame);
  screen.Write(std::string(2, kHorizontal) + kTopRight);
  for (int row = kFirstPaneRow; row < kFirstPaneRow + kPaneRows; ++row) {
    WriteAt(screen, 28, row, frame, std::string(1, kVertical));
  }
  WriteAt(screen, 1, 18, frame, std::string(27, kHorizontal) + kBottomRight);
}

void Kelvane::DrawFileFrame(int style) {
  platform::TextScreen& screen = os_.Screen;
  const int frame = style == 1 ? 9 : 8;
  screen.TextBackground(0);
  WriteAt(screen, 44, 2, frame, kTopLeft + std::string(27, kHorizontal));
  for (int row = kFirstPaneRow; row < kFirstPaneRow + kPaneRows; ++row) {
    WriteAt(screen, 44, row, frame, std::string(1, kVertical));
  }
  WriteAt(screen, 44, 18, frame, kBottomLeft + std::string(27, kHorizontal));
}

void Kelvane::DrawSoundRows() {
  platform::TextScreen& screen = os_.Screen;
  for (int i = ListTop; i < ListTop + kPaneRows; ++i) {
    const SoundEntry& sound = Sounds[static_cast<std::size_t>(i)];
    const bool highlight = i - ListTop + 1 == ListRow;
    screen.GotoXY(1, i - ListTop + kFirstPaneRow);
    screen.TextColor(highlight ? 14 : 7);
    screen.TextBackground(highlight ? 4 : 0);
    const std::string length = std::to_string(sound.Length);
    std::string row = " " + sound.Name;
    if (sound.Name.size() < kSoundNameWidth) row.append(kSoundNameWidth - sound.Name.size(), ' ');
    if (length.size() == 4) row += ' ';
    row += length;
    if (i == 1) row += ' ';
    screen.Write(row);
  }
}

void Kelvane::DrawFileRows() {
  platform::TextScreen& screen = os_.Screen;
  for (int j = FileTop; j < FileTop + kPaneRows; ++j) {
    FileEntry& entry = FileList.at(static_cast<std::size_t>(j));
    const bool highlight = j - FileTop + 1 == FileRow;
    screen.GotoXY(45, j - FileTop + kFirstPaneRow);
    screen.TextColor(highlight ? 14 : 7);
    screen.TextBackground(highlight ? 1 : 0);
    // The entry that leads to the parent is always shown and handled as a directory.
    if (entry.Name.starts_with("..")) entry.SizeText = "<DIR>";
    screen.Write(" " + entry.Name + "  " + entry.SizeText);
  }
}

}  // namespace kelvane
