// SPDX-License-Identifier: GPL-2.0-or-later
// The sound editor's game WADs for in-process tests: each kind built by the KELVANE WAD builder
// from the synthesized content, once per test program.
#pragma once

#include "kelvane_wad.h"

namespace testing_support {

const wadtools::BuiltWad& GameWad(wadtools::WadKind kind);

}  // namespace testing_support
