// SPDX-License-Identifier: GPL-2.0-or-later
// The sound editor's file browser as the end-to-end tests drive it in the terminal.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "game_dir.h"
#include "tmux_session.h"

namespace e2e {

// The column where the browser shows a listed file's name.
inline constexpr std::size_t kFileColumn = 46;

// In the file browser (the active pane), moves the highlight from screen row `*at` to the row
// that shows `name`, and notes that row in `*at`.
inline testing::AssertionResult SelectFile(TmuxSession& tmux, const std::string& name, int* at) {
  for (int row = kFirstFileRow; row <= kLastFileRow; ++row) {
    if (FromColumn(tmux.Row(row), kFileColumn).starts_with(name + " ")) {
      for (; *at < row; ++*at) tmux.Keys({"Down"});
      for (; *at > row; --*at) tmux.Keys({"Up"});
      return testing::AssertionSuccess();
    }
  }
  return testing::AssertionFailure() << name << " is not listed:\n" << tmux.Screen();
}

// The same from the browser's first row, where a start leaves the highlight.
inline testing::AssertionResult SelectFile(TmuxSession& tmux, const std::string& name) {
  int at = kFirstFileRow;
  return SelectFile(tmux, name, &at);
}

}  // namespace e2e
