// SPDX-License-Identifier: GPL-2.0-or-later
// The 16 DOS text colours on a curses terminal. DOS numbers its colours 0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey and 8-15 their bright forms; curses
// numbers them black, red, green, yellow, blue, magenta, cyan, white (and 8-15 bright). A
// terminal with 16 colours shows every foreground as it is; one with 8 shows a bright
// foreground as bold; one without colours shows bright as bold and a coloured background as
// reverse video, so that the highlight bars stay visible.
#pragma once

namespace platform {

enum class ColorDepth { kNone, kEight, kSixteen };

// What a terminal can show, from curses' has_colors(), COLORS and COLOR_PAIRS.
ColorDepth ColorDepthOf(bool has_colors, int colors, int color_pairs);

// The curses colour number of DOS colour `dos` (0-15).
int CursesColor(int dos);

struct CellLook {
  short pair = 0;  // colour pair; 0 is light grey on black
  bool bold = false;
  bool reverse = false;
};

// How a cell of foreground `fg` (0-15) on background `bg` (0-7) is drawn.
CellLook LookOf(int fg, int bg, ColorDepth depth);

// The number of foregrounds that get pairs of their own: 16, 8 or 0. The pair of (fg, bg) for
// fg below this is LookOf(fg, bg, depth).pair, and it is made of CursesColor(fg) on
// CursesColor(bg).
int PairedForegrounds(ColorDepth depth);

}  // namespace platform
