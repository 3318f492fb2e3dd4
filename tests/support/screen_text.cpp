// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_text.h"

namespace testing_support {

// A length of zero or less gives an empty string; the cells asked for are not checked here.
std::string Span(const platform::TextScreen& screen, int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) text += static_cast<char>(screen.At(c, row).Char);
  return text;
}

}  // namespace testing_support
