// SPDX-License-Identifier: GPL-2.0-or-later
// The game's sound lumps in the order of the sound editor's sound table: entry n - 1 is the
// lump of the table's sound n (DSPISTOL is sound 1, "Pistol"; the first 49 are the shareware
// game's). The sound editor names a WAD's lumps by it, and the WAD tools lay out the test and
// demo games by it, so that the two can never disagree on which lump is which sound.
#pragma once

#include <array>
#include <string_view>

namespace doom {

inline constexpr std::array<std::string_view, 61> kSoundLumps = {
    "DSPISTOL", "DSSHOTGN", "DSSGCOCK", "DSSAWUP",  "DSSAWIDL", "DSSAWFUL", "DSSAWHIT",
    "DSRLAUNC", "DSFIRSHT", "DSFIRXPL", "DSRXPLOD", "DSPSTART", "DSPSTOP",  "DSDOROPN",
    "DSDORCLS", "DSSTNMOV", "DSSWTCHN", "DSSWTCHX", "DSPLPAIN", "DSDMPAIN", "DSPOPAIN",
    "DSSLOP",   "DSITEMUP", "DSWPNUP",  "DSOOF",    "DSTELEPT", "DSPOSIT1", "DSPOSIT2",
    "DSPOSIT3", "DSBGSIT1", "DSBGSIT2", "DSSGTSIT", "DSCACSIT", "DSBRSSIT", "DSCLAW",
    "DSPLDETH", "DSPODTH1", "DSPODTH2", "DSPODTH3", "DSBGDTH1", "DSBGDTH2", "DSSGTDTH",
    "DSSGTATK", "DSPOSACT", "DSBGACT",  "DSDMACT",  "DSNOWAY",  "DSBAREXP", "DSPUNCH",
    "DSPLASMA", "DSBFG",    "DSSKLATK", "DSCACDTH", "DSBRSDTH", "DSSKLDTH", "DSPDIEHI",
    "DSCYBSIT", "DSCYBDTH", "DSSPIDTH", "DSHOOF",   "DSMETAL"};

}  // namespace doom
