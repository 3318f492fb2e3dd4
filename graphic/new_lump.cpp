// SPDX-License-Identifier: GPL-2.0-or-later
#include "new_lump.h"

#include <cstring>

#include "byte_order.h"
#include "failure.h"
#include "wad_access.h"

namespace quillon {

namespace {

// Only the first eight characters of a longer name are kept, since a directory entry has no room
// for more; the min also keeps the copy inside the entry's name field.
dir_entry entry_named(const std::string& name, std::uint32_t data_offset, std::int32_t data_size) {
  dir_entry entry;
  entry.data_offset = data_offset;
  entry.data_size = data_size;
  std::copy(name.begin(),
            name.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(name.size(), 8)),
            entry.name.begin());
  return entry;
}

std::array<std::uint8_t, wad_header_size> header_bytes(const wad_header& header) {
  std::array<std::uint8_t, wad_header_size> bytes{};
  // The magic is copied as it was read, so an IWAD stays an IWAD and a PWAD a PWAD; the count and
  // the directory's offset follow as little-endian words at bytes 4 and 8.
  std::copy(header.magic.begin(), header.magic.end(), bytes.begin());
  store_le32(bytes.data() + 4, static_cast<std::uint32_t>(header.entry_count));
  store_le32(bytes.data() + 8, header.dir_offset);
  return bytes;
}

}  // namespace

std::vector<dir_entry> directory_with(const wad_directory& directory, const std::string& name,
                                      std::uint32_t data_offset, std::int32_t data_size,
                                      lump_kind kind) {
  std::vector<dir_entry> entries = directory.entries;
  const dir_entry added = entry_named(name, data_offset, data_size);
  if (kind == lump_kind::other) {
    entries.push_back(added);
    return entries;
  }
  // The last end marker that has a start marker before it closes the sprites.
  for (std::size_t end = entries.size(); end-- > 0;) {
    // With S_START, TROOA1, S_END the scan stops at end = 2, finds the start marker at 0 and
    // inserts at 2, which moves S_END to 3. The two spellings may be mixed, and an end marker with
    // no start before it is passed over.
    const std::string marker = upper_name(entries[end]);
    if (marker != "S_END" && marker != "SS_END") continue;
    for (std::size_t start = end; start-- > 0;) {
      const std::string opening = upper_name(entries[start]);
      if (opening == "S_START" || opening == "SS_START") {
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(end), added);
        return entries;
      }
    }
  }
  // Reached also when only one of the two markers exists. Markers carry no data: for 200 bytes at
  // offset 1000, S_START gets offset 1000 and S_END 1200, both with size 0.
  entries.push_back(entry_named("S_START", data_offset, 0));
  entries.push_back(added);
  entries.push_back(entry_named("S_END", data_offset + static_cast<std::uint32_t>(data_size), 0));
  return entries;
}

void add_lump(wad_journal::storage& storage, const wad_directory& directory,
              const std::string& name, std::span<const std::uint8_t> data, lump_kind kind,
              std::uint64_t own_from) {
  std::uint64_t old_length = 0;
  if (const int error = storage.length(old_length); error != 0) {
    throw fatal_error(status_wad_write,
                      format_message("Failed to store %s: reading the WAD's length: %s; the WAD "
                                     "is unchanged\n",
                                     name.c_str(), std::strerror(error)));
  }
  // The new directory has more entries than the one it is written over, so the file never gets
  // shorter and nothing needs to be cut.
  const std::uint64_t old_directory = directory.header.dir_offset;
  // Both tests must hold: the directory was written by this run, and nothing lies behind it that
  // the new data would overwrite. With own_from 5000, ten 16-byte entries at 5300 and a length of
  // 5460, the data go at 5300. The default own_from is beyond any 32-bit offset, so the data then
  // go at the old end.
  const bool own_directory =
      old_directory >= own_from &&
      old_directory + dir_entry_size * directory.entries.size() == old_length;
  const std::uint64_t data_at = own_directory ? old_directory : old_length;
  const std::uint64_t directory_at = data_at + data.size();
  const std::vector<dir_entry> entries =
      directory_with(directory, name, static_cast<std::uint32_t>(data_at),
                     static_cast<std::int32_t>(data.size()), kind);
  // The sum is made in 64 bits. As the directory comes last, its end fitting means that the
  // offsets narrowed above fit too; otherwise the entries are dropped here before anything is
  // written.
  if (directory_at + dir_entry_size * entries.size() > UINT32_MAX) {
    throw fatal_error(status_wad,
                      format_message("WAD too large to take %s at its end\n", name.c_str()));
  }

  std::vector<std::uint8_t> tail(data.begin(), data.end());
  tail.reserve(data.size() + dir_entry_size * entries.size());
  for (const dir_entry& entry : entries) {
    const auto bytes = entry_bytes(entry);
    tail.insert(tail.end(), bytes.begin(), bytes.end());
  }
  wad_header header = directory.header;
  header.entry_count = static_cast<std::int32_t>(entries.size());
  header.dir_offset = static_cast<std::uint32_t>(directory_at);

  // The tail and the header belong in one transaction: a new header without the tail would point
  // at a directory that is not there, and a tail written over the run's own directory would leave
  // the old header pointing at picture data.
  wad_journal::transaction change(storage);
  change.write(data_at, tail);
  change.write(0, header_bytes(header));
  const wad_journal::commit_result result = change.commit();
  if (!result.committed()) {
    throw fatal_error(
        status_wad_write,
        format_message("Failed to store %s: %s: %s; %s\n", name.c_str(), step_text(result.failed),
                       std::strerror(result.error),
                       result.wad_unchanged ? "the WAD is unchanged"
                                            : "rolling it back failed too, so the WAD is not as it "
                                              "was until the next run rolls it back from its "
                                              "journal"));
  }
}

}  // namespace quillon
