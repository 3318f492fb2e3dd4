// SPDX-License-Identifier: GPL-2.0-or-later
#include "listing.h"

#include <string>
#include <unordered_set>

#include "picture_lumps.h"

namespace quillon {

bool list_pictures(wad_file& wad, const wad_directory& directory, std::size_t first,
                   std::size_t end, name_wins wins, std::FILE* out) {
  const std::vector<bool> never = never_pictures(directory);
  // The entries some other entry of the range hides by its name.
  std::vector<bool> hidden(end - first);
  std::unordered_set<std::string> seen;
  for (std::size_t k = 0; k < end - first; ++k) {
    const std::size_t i = wins == name_wins::first ? first + k : end - 1 - k;
    const std::string name = wins == name_wins::first ? name_text(directory.entries[i])
                                                      : upper_name(directory.entries[i]);
    hidden[i - first] = !seen.insert(name).second;
  }
  for (std::size_t i = first; i < end; ++i) {
    if (hidden[i - first]) continue;
    const std::optional<picture_header> header = picture_at(wad, directory, never, i);
    if (!header) continue;
    // The name as the directory holds it: a script passes it back as graphic_name.
    if (std::fprintf(out, "%s\t%d\t%d\t%d\t%d\t%ld\n", name_text(directory.entries[i]).c_str(),
                     header->width, header->height, header->left_offset, header->top_offset,
                     static_cast<long>(directory.entries[i].data_size)) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace quillon
