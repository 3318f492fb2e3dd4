// SPDX-License-Identifier: GPL-2.0-or-later
// The text of KELVANE.DOC, built into the program so that the demo game directory gets the
// guide that the sound editor's version message names, wherever the program runs from.
#pragma once

#include <string_view>

namespace wadtools {

std::string_view KelvaneDocText();

}  // namespace wadtools
