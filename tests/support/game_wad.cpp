// SPDX-License-Identifier: GPL-2.0-or-later
#include "game_wad.h"

#include <map>

namespace testing_support {

// Builds a kind at its first request and keeps it; std::map never moves its elements, so earlier
// references survive later insertions.
const wadtools::BuiltWad& GameWad(wadtools::WadKind kind) {
  static std::map<wadtools::WadKind, wadtools::BuiltWad> built;
  auto found = built.find(kind);
  if (found == built.end()) {
    found =
        built.emplace(kind, wadtools::BuildKelvaneWad(kind, wadtools::SynthesizedContent())).first;
  }
  return found->second;
}

}  // namespace testing_support
