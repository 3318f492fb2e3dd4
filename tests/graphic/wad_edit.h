// SPDX-License-Identifier: GPL-2.0-or-later
// Small edits on built WAD bytes, to break a WAD on purpose, and a lump read back from them.
#pragma once

#include <string>

#include "wad_builder.h"

namespace qtest {

std::size_t entry_at(const wadtools::Bytes& wad, const std::string& name);  // entry's offset
// The data of lump `name`, where its directory entry places it.
wadtools::Bytes lump_of(const wadtools::Bytes& wad, const std::string& name);
void rename_entry(wadtools::Bytes& wad, const std::string& from, const std::string& to);
void set_entry_count(wadtools::Bytes& wad, std::uint32_t count);
// Makes entry `name` point at `data`, appended at the very end of the file.
void move_to_end(wadtools::Bytes& wad, const std::string& name, const wadtools::Bytes& data);

}  // namespace qtest
