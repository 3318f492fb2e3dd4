// SPDX-License-Identifier: GPL-2.0-or-later
// Kelvane's screen painters: the main screen's fixed text and legend (DrawStaticScreen), the two
// panes' frames in their active or inactive colours and their rows, the timed message on the
// message line (TimedMessage), and the question line of the soundfile prompts (AskFileName,
// ClearQuestion). They only write to the screen, and read the line a question asks for; the
// panes decide what is shown.
#include <string>
#include <string_view>

#include "kelvane.h"
#include "line_input.h"
#include "shown_text.h"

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
constexpr int kTimedMessageMs = 1500;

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

using namespace platform;  // the colour names

void WriteAt(TextScreen& screen, int column, int row, int colour, const std::string& text) {
  screen.GotoXY(column, row);
  screen.TextColor(colour);
  screen.Write(text);
}

}  // namespace

void Kelvane::DrawStaticScreen() {
  TextScreen& screen = os_.Screen;
  screen.TextBackground(kBlack);
  WriteAt(screen, 34, 3, kLightBlue, "USE");
  screen.TextBackground(kCyan);
  WriteAt(screen, 32, 4, kRed, "<--");
  WriteAt(screen, 37, 4, kRed, "-->");
  screen.TextBackground(kBlack);
  WriteAt(screen, 29, 5, kLightBlue, "LEFT and RIGHT");
  WriteAt(screen, 30, 6, kLightBlue, " TO SWITCH");
  WriteAt(screen, 30, 8, kLightBlue, "UP and DOWN");
  WriteAt(screen, 30, 9, kLightBlue, " to Scroll");

  WriteAt(screen, 31, 11, kRed, "K");
  screen.TextColor(kLightRed);
  screen.Write("elvane");
  screen.GotoXY(38, 12);
  for (const auto& [letter, colour] :
       {std::pair{"v", kYellow}, {"1", kWhite}, {".", kDarkGray}, {"0", kLightGray}}) {
    screen.TextColor(colour);
    screen.Write(letter);
  }

  for (LegendEntry entry : kLegend) {
    // With -w the soundfiles are PWADs.
    if (NamedWadMode() && (entry.key[0] == 'L' || entry.key[0] == 'S')) {
      entry.rest = entry.key[0] == 'L' ? "oad DOOM soundfile (PWAD)" : "ave DOOM soundfile (PWAD)";
    }
    if (entry.column != 0) screen.GotoXY(entry.column, entry.row);
    screen.TextColor(kCyan);
    screen.Write("[");
    screen.TextColor(kRed);
    screen.Write(entry.key);
    screen.TextColor(kCyan);
    screen.Write("]");
    screen.TextColor(kYellow);
    screen.Write(entry.rest);
  }

  if (!Shareware) {
    WriteAt(screen, 3, 25, kMagenta, "* ");
    screen.TextColor(kLightGray);
    screen.Write("Commercial version of DOOM sounds.");
  }
}

void Kelvane::DrawSoundFrame(PaneStyle style) {
  TextScreen& screen = os_.Screen;
  const bool active = style == PaneStyle::Active;
  const int frame = active ? kLightBlue : kDarkGray;
  screen.TextBackground(kBlack);
  WriteAt(screen, 1, 2, frame, std::string(3, kHorizontal));
  screen.TextColor(active ? kLightGreen : kDarkGray);
  screen.Write("Sound");
  screen.TextColor(frame);
  screen.Write(std::string(11, kHorizontal));
  screen.TextColor(active ? kCyan : kDarkGray);
  screen.Write("Length");
  screen.TextColor(frame);
  screen.Write(std::string(2, kHorizontal) + kTopRight);
  for (int row = kFirstPaneRow; row < kFirstPaneRow + kPaneRows; ++row) {
    WriteAt(screen, 28, row, frame, std::string(1, kVertical));
  }
  WriteAt(screen, 1, 18, frame, std::string(27, kHorizontal) + kBottomRight);
}

void Kelvane::DrawFileFrame(PaneStyle style) {
  TextScreen& screen = os_.Screen;
  const int frame = style == PaneStyle::Active ? kLightBlue : kDarkGray;
  screen.TextBackground(kBlack);
  WriteAt(screen, 44, 2, frame, kTopLeft + std::string(27, kHorizontal));
  for (int row = kFirstPaneRow; row < kFirstPaneRow + kPaneRows; ++row) {
    WriteAt(screen, 44, row, frame, std::string(1, kVertical));
  }
  WriteAt(screen, 44, 18, frame, kBottomLeft + std::string(27, kHorizontal));
}

void Kelvane::DrawSoundRows() {
  TextScreen& screen = os_.Screen;
  const PaneCursor& cursor = Sounds.Cursor;
  for (int i = cursor.Top; i < cursor.Top + kPaneRows; ++i) {
    const SoundEntry& sound = Sounds[i];
    const bool highlight = i - cursor.Top + 1 == cursor.Row;
    screen.GotoXY(1, i - cursor.Top + kFirstPaneRow);
    screen.TextColor(highlight ? kYellow : kLightGray);
    screen.TextBackground(highlight ? kRed : kBlack);
    // A WAD named with -w may have fewer sounds than the pane has rows.
    if (i > Sounds.SoundCount) {
      screen.Write(std::string(kSoundNameWidth + 7, ' '));
      continue;
    }
    const std::string length = std::to_string(sound.Length);
    std::string row = " " + sound.Name;
    if (sound.Name.size() < kSoundNameWidth) row.append(kSoundNameWidth - sound.Name.size(), ' ');
    if (length.size() == 4) row += ' ';
    row += length;
    if (i == 1 && row.size() < kSoundNameWidth + 7) row += ' ';
    // Lengths of a WAD named with -w run to six digits: every row fills the pane, so that a
    // shorter row leaves nothing of a longer one behind when the list scrolls.
    if (NamedWadMode() && row.size() < kSoundNameWidth + 7) row.resize(kSoundNameWidth + 7, ' ');
    screen.Write(row);
  }
}

void Kelvane::DrawFileRows() {
  TextScreen& screen = os_.Screen;
  const PaneCursor& cursor = Browser.Cursor;
  for (int j = cursor.Top; j < cursor.Top + kPaneRows; ++j) {
    const FileEntry& entry = Browser.FileList[j];
    const bool highlight = j - cursor.Top + 1 == cursor.Row;
    screen.GotoXY(45, j - cursor.Top + kFirstPaneRow);
    screen.TextColor(highlight ? kYellow : kLightGray);
    screen.TextBackground(highlight ? kBlue : kBlack);
    screen.Write(" " + entry.Name + "  " + entry.SizeText);
  }
}

void Kelvane::TimedMessage(std::string_view text, std::size_t blanks) {
  os_.Screen.GotoXY(5, 20);
  os_.Screen.Write(text);
  os_.Time.Delay(kTimedMessageMs);
  os_.Screen.GotoXY(5, 20);
  os_.Screen.Write(std::string(blanks, ' '));
}

std::string Kelvane::AskFileName(std::string_view question) {
  TextScreen& screen = os_.Screen;
  screen.TextColor(kWhite);
  screen.TextBackground(kBlack);
  screen.GotoXY(10, 20);
  screen.Write(question);
  return ReadLine(screen, os_.Keys);
}

void Kelvane::ClearQuestion() {
  os_.Screen.GotoXY(10, 20);
  os_.Screen.WriteLn(std::string(QuestionColumns(10), ' '));
}

}  // namespace kelvane
