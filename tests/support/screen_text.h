// SPDX-License-Identifier: GPL-2.0-or-later
// What a test reads off the sound editor's virtual screen.
#pragma once

#include <string>

#include "text_screen.h"

namespace testing_support {

// The characters of `length` cells of `row` from `column` on.
std::string Span(const platform::TextScreen& screen, int column, int row, int length);

}  // namespace testing_support
