// SPDX-License-Identifier: GPL-2.0-or-later
#include "freedoom_wad.h"

#include <algorithm>
#include <set>

#include "demo_content.h"
#include "wad_reader.h"

namespace qtest {

using wadtools::Bytes;

// Walks the lumps twice: the first pass notes which pictures stand before HELP1, the second copies
// the lumps to a new WAD, puts the noted ones behind HELP1 and records picture names in the order
// they are written.
game_wad_data freedoom_game_wad() {
  const Bytes file = wadtools::ReadFileBytes(freedoom1);
  const wadtools::WadReader reader(file);
  const auto data = [&](const wadtools::LumpInfo& lump) {
    return Bytes(file.begin() + lump.offset, file.begin() + lump.offset + lump.size);
  };
  const auto& lumps = reader.Lumps();
  const auto help1 = std::find_if(lumps.begin(), lumps.end(),
                                  [](const auto& lump) { return lump.name == "HELP1"; });
  // A map's lumps can look like pictures by chance (two LINEDEFS of Freedoom 1 do).
  const std::set<std::string> not_pictures{"PLAYPAL",  "COLORMAP", "THINGS", "LINEDEFS",
                                           "SIDEDEFS", "VERTEXES", "SEGS",   "SSECTORS",
                                           "NODES",    "SECTORS",  "REJECT", "BLOCKMAP"};
  // Pointers into `lumps`, so the second pass can skip exactly these entries by address; a later
  // lump of the same name is still copied.
  std::vector<const wadtools::LumpInfo*> early_pictures;
  for (auto it = lumps.begin(); it != help1; ++it) {
    if (!not_pictures.contains(it->name) && wadtools::IsPictureLump(data(*it))) {
      early_pictures.push_back(&*it);
    }
  }
  wadtools::WadBuilder builder;
  // Both lumps must exist, as the results of Find are dereferenced unchecked.
  builder.Add("PLAYPAL", *reader.Find("PLAYPAL")).Add("COLORMAP", *reader.Find("COLORMAP"));
  game_wad_data result;
  bool in_pictures = false;
  for (auto it = lumps.begin(); it != lumps.end(); ++it) {
    if (it->name == "PLAYPAL" || it->name == "COLORMAP" ||
        std::find(early_pictures.begin(), early_pictures.end(), &*it) != early_pictures.end()) {
      continue;
    }
    builder.Add(it->name, data(*it));
    if (it == help1) {
      in_pictures = true;
      result.pictures.push_back(it->name);
      // With TITLEPIC, E1M1, HELP1, CREDIT the output runs E1M1, HELP1, TITLEPIC, CREDIT.
      for (const wadtools::LumpInfo* picture : early_pictures) {
        builder.Add(picture->name, data(*picture));
        result.pictures.push_back(picture->name);
      }
      continue;
    }
    // Cleared before the picture test, so F_END and what follows are copied but not listed.
    if (it->name == "F_END") in_pictures = false;
    if (in_pictures && wadtools::IsPictureLump(data(*it))) result.pictures.push_back(it->name);
  }
  result.bytes = builder.Build();
  return result;
}

}  // namespace qtest
