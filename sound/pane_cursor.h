// SPDX-License-Identifier: GPL-2.0-or-later
// The cursor of a list pane: which entry is shown on the pane's first row and on which of its 15
// rows the highlight stands. Both panes scroll their lists with it, one row per key: the
// highlight moves within the pane and the list scrolls under it at the pane's top and bottom
// edge. Entries are numbered from 1.
#pragma once

namespace kelvane {

inline constexpr int kPaneRows = 15;

struct PaneCursor {
  int Top = 1;  // number of the entry on the pane's first row
  int Row = 1;  // the highlighted row, 1 to kPaneRows

  // The number of the highlighted entry.
  int Selected() const { return Top + Row - 1; }

  // Up: the highlight moves up a row; on the first row the list scrolls down by one, until the
  // first entry is on the first row.
  void MoveUp() {
    if (Row > 1) {
      --Row;
    } else if (Top > 1) {
      --Top;
    }
  }

  // Down over a list of `count` entries: the highlight moves down a row, stopping on the last
  // row of the pane or on the last entry when the list is shorter; on the last row the list
  // scrolls up by one, until its last entry is on the last row. An empty list lets the highlight
  // go down to the last row.
  void MoveDown(int count) {
    if (Row < kPaneRows && Row != count) {
      ++Row;
    } else if (Top + kPaneRows - 1 < count) {
      ++Top;
    }
  }

  // The first entry on the first row, highlighted.
  void ToStart() {
    Top = 1;
    Row = 1;
  }
};

}  // namespace kelvane
