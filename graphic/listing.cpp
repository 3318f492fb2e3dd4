// SPDX-License-Identifier: GPL-2.0-or-later
#include "listing.h"

#include <algorithm>
#include <unordered_set>

#include "picture_lumps.h"

namespace quillon {

namespace {

// The WAD read a block at a time for the listing: lumps mostly lie in directory order, so that
// the two reads of each (its header, then the whole lump) come out of a block already read
// instead of costing a system call each. A read larger than the block goes straight through.
class block_reader final : public wad_file {
 public:
  explicit block_reader(wad_file& wad) : wad_(wad) {}

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (out.size() > block_.size()) return wad_.read_at(offset, out);
    if (offset < start_ || offset + out.size() > start_ + filled_) {
      start_ = offset;
      filled_ = wad_.read_at(offset, block_);
    }
    const std::size_t from = static_cast<std::size_t>(offset - start_);
    const std::size_t count = from < filled_ ? std::min(out.size(), filled_ - from) : 0;
    std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(from), count, out.begin());
    return count;
  }
  wad_journal::storage& storage() override { return wad_.storage(); }

 private:
  wad_file& wad_;
  std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(64 * 1024);
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace

bool list_pictures(wad_file& file, const wad_directory& directory, std::size_t first,
                   std::size_t end, name_wins wins, std::FILE* out) {
  block_reader wad(file);
  const std::vector<bool> never = never_pictures(directory);
  // The entries some other entry of the range hides by its name.
  std::vector<bool> hidden(end - first);
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(end - first);
  for (std::size_t k = 0; k < end - first; ++k) {
    const std::size_t i = wins == name_wins::first ? first + k : end - 1 - k;
    const std::uint64_t key = wins == name_wins::first ? exact_key(directory.entries[i])
                                                       : upper_key(directory.entries[i]);
    hidden[i - first] = !seen.insert(key).second;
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
