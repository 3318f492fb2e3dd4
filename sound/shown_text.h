// SPDX-License-Identifier: GPL-2.0-or-later
// Names and paths as the screen shows them. Names are UTF-8 on Linux and the screen is a code
// page 437 screen: each character becomes one byte, its glyph in the code page or the mark of a
// character that has none (see cp437.h), so a name takes as many columns as it has characters
// and a control character in it cannot break its row. A text too long for its columns is cut
// and the cut marked with "»": a file name keeps its start, the path in a question keeps its
// end, which names the file. The files themselves are always used by their whole paths.
#pragma once

#include <cstddef>
#include <string>

namespace kelvane {

// `name` in exactly `columns` columns: blank-filled, or cut with the mark in the last column.
std::string ShownName(const std::string& name, std::size_t columns);

// `path` in at most `columns` columns: whole, or its end behind the mark in the first column.
std::string ShownPath(const std::string& path, std::size_t columns);

// The columns of a question written from `column` of its row: up to column 79, so that the
// cursor waiting behind it stays on the row and nothing wraps onto the rows below.
std::size_t QuestionColumns(int column);

// The question `before` + path + `after` written from `column`, within QuestionColumns(column):
// the path is shortened to the columns that the two fixed texts leave.
std::string PathQuestion(int column, const std::string& before, const std::string& path,
                         const std::string& after);

// `text` without its trailing blanks (a name as the listing pads it).
std::string TrimRight(const std::string& text);

}  // namespace kelvane
