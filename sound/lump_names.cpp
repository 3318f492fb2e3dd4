// SPDX-License-Identifier: GPL-2.0-or-later
#include "lump_names.h"

#include <array>
#include <cctype>

#include "sound_table.h"

namespace kelvane {

namespace {

// Entry n - 1 is the lump of the table's sound n.
constexpr std::array<std::string_view, kTotalSoundCount> kTableLumps = {
    "DSPISTOL", "DSSHOTGN", "DSSGCOCK", "DSSAWUP",  "DSSAWIDL", "DSSAWFUL", "DSSAWHIT",
    "DSRLAUNC", "DSFIRSHT", "DSFIRXPL", "DSRXPLOD", "DSPSTART", "DSPSTOP",  "DSDOROPN",
    "DSDORCLS", "DSSTNMOV", "DSSWTCHN", "DSSWTCHX", "DSPLPAIN", "DSDMPAIN", "DSPOPAIN",
    "DSSLOP",   "DSITEMUP", "DSWPNUP",  "DSOOF",    "DSTELEPT", "DSPOSIT1", "DSPOSIT2",
    "DSPOSIT3", "DSBGSIT1", "DSBGSIT2", "DSSGTSIT", "DSCACSIT", "DSBRSSIT", "DSCLAW",
    "DSPLDETH", "DSPODTH1", "DSPODTH2", "DSPODTH3", "DSBGDTH1", "DSBGDTH2", "DSSGTDTH",
    "DSSGTATK", "DSPOSACT", "DSBGACT",  "DSDMACT",  "DSNOWAY",  "DSBAREXP", "DSPUNCH",
    "DSPLASMA", "DSBFG",    "DSSKLATK", "DSCACDTH", "DSBRSDTH", "DSSKLDTH", "DSPDIEHI",
    "DSCYBSIT", "DSCYBDTH", "DSSPIDTH", "DSHOOF",   "DSMETAL"};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

}  // namespace

int TableNumberOfLump(std::string_view lump) {
  for (std::size_t i = 0; i < kTableLumps.size(); ++i) {
    if (SameName(lump, kTableLumps[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string ListedName(const std::string& lump) {
  const int number = TableNumberOfLump(lump);
  return number != 0 ? SoundName(number) : lump;
}

}  // namespace kelvane
