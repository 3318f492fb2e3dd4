// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal_colors.h"

namespace platform {

ColorDepth ColorDepthOf(bool has_colors, int colors, int color_pairs) {
  if (!has_colors) return ColorDepth::kNone;
  if (colors >= 16 && color_pairs >= 16 * 8) return ColorDepth::kSixteen;
  if (colors >= 8 && color_pairs >= 8 * 8) return ColorDepth::kEight;
  return ColorDepth::kNone;
}

int CursesColor(int dos) {
  // DOS has blue in bit 0 and red in bit 2; curses the other way round.
  const int rgb = ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2);
  return (dos & 8) | rgb;
}

// The pairs are numbered so that light grey on black, the colours the screen starts in, is
// pair 0, which curses keeps for the terminal's default colours (set to white on black).
CellLook LookOf(int fg, int bg, ColorDepth depth) {
  CellLook look;
  switch (depth) {
    case ColorDepth::kSixteen:
      look.pair = static_cast<short>((CursesColor(fg) ^ 7) * 8 + CursesColor(bg & 7));
      break;
    case ColorDepth::kEight:
      look.pair = static_cast<short>((CursesColor(fg & 7) ^ 7) * 8 + CursesColor(bg & 7));
      look.bold = fg >= 8;
      break;
    case ColorDepth::kNone:
      look.bold = fg >= 8;
      look.reverse = (bg & 7) != 0;
      break;
  }
  return look;
}

int PairedForegrounds(ColorDepth depth) {
  switch (depth) {
    case ColorDepth::kSixteen:
      return 16;
    case ColorDepth::kEight:
      return 8;
    case ColorDepth::kNone:
      return 0;
  }
  return 0;
}

}  // namespace platform
