// SPDX-License-Identifier: GPL-2.0-or-later
// zlib's CRC-32, the journal's checksum, with zlib loaded (dlopen) when a journal is first
// written or read instead of by every start of either editor: most runs find no journal and
// change nothing, and loading and relocating the library was a measurable part of such a run.
#pragma once

#include <cstdint>
#include <span>

namespace wad_journal {

// Loads zlib unless it is loaded already; false when it cannot be (the journal can then be
// neither written nor checked: the callers report ELIBACC and leave the WAD and any journal as
// they are).
bool checksum_ready();

// zlib's crc32 of `bytes`. Requires zlib (checksum_ready()); without it the program stops with
// a message, since a journal written or judged without its checksum would be wrong.
std::uint32_t checksum(std::span<const std::uint8_t> bytes);

}  // namespace wad_journal
