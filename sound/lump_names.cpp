// SPDX-License-Identifier: GPL-2.0-or-later
#include "lump_names.h"

#include <cctype>

#include "sound_lumps.h"
#include "sound_table.h"

namespace kelvane {

namespace {

// A lump's index here plus one is used as its table number, so lists of unequal length would give
// numbers outside the table or leave entries without a lump.
static_assert(doom::kSoundLumps.size() == kTotalSoundCount);

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only `a` is upper-cased, so `b` must already be in capitals; the cast keeps bytes above 127
    // within what toupper accepts.
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

}  // namespace

int TableNumberOfLump(std::string_view lump) {
  for (std::size_t i = 0; i < doom::kSoundLumps.size(); ++i) {
    // Index 0 gives number 1, which leaves 0 free to tell ListedName that nothing matched.
    if (SameName(lump, doom::kSoundLumps[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string ListedName(const std::string& lump) {
  const int number = TableNumberOfLump(lump);
  return number != 0 ? SoundName(number) : lump;
}

}  // namespace kelvane
