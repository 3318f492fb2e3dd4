// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad_directory.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "failure.h"

namespace quillon {

namespace {

// The 8 name bytes that `name` gives in a directory entry, upper case, zero-padded; none for a
// name longer than 8 characters, which no entry can carry.
std::optional<std::array<std::uint8_t, 8>> name_bytes(const std::string& name) {
  // The case is kept as given, so callers pass upper case: "help1" would equal no entry once
  // upper_bytes has run over it.
  if (name.size() > 8) return std::nullopt;
  std::array<std::uint8_t, 8> bytes{};
  std::copy(name.begin(), name.end(), bytes.begin());
  return bytes;
}

// Only ASCII a to z changes. The bytes after the name's end stay zero, which lets two names be
// compared as whole arrays.
std::array<std::uint8_t, 8> upper_bytes(const std::array<std::uint8_t, 8>& name) {
  std::array<std::uint8_t, 8> bytes{};
  // Past the first zero byte the name has ended, whatever the rest holds.
  for (std::size_t i = 0; i < bytes.size() && name[i] != 0; ++i) {
    const std::uint8_t c = name[i];
    bytes[i] = c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
  }
  return bytes;
}

// Byte i goes to bits 8*i and up, so "AB" gives 0x4241 on a machine of either byte order. Stopping
// at the first zero keeps leftover bytes behind a short name out of the key.
std::uint64_t key_of(const std::array<std::uint8_t, 8>& bytes) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i) {
    key |= std::uint64_t{bytes[i]} << (8 * i);
  }
  return key;
}

}  // namespace

std::uint64_t upper_key(const dir_entry& entry) { return key_of(upper_bytes(entry.name)); }

std::uint64_t exact_key(const dir_entry& entry) { return key_of(entry.name); }

// A longer name is cut to its first 8 characters and would share the key of another name, so
// name_index::find checks the length first.
std::uint64_t name_key(std::string_view name) {
  std::array<std::uint8_t, 8> bytes{};
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8), bytes.begin());
  return key_of(bytes);
}

std::string upper_name(const dir_entry& entry) {
  const auto bytes = upper_bytes(entry.name);
  return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
}

std::optional<std::size_t> wad_directory::find(const std::string& name) const {
  const auto wanted = name_bytes(name);
  if (!wanted) return std::nullopt;
  // Scanning backwards makes the last entry of a name win. The test comes before the decrement, so
  // an empty directory never wraps the unsigned index.
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (upper_bytes(entries[i].name) == *wanted) return i;
  }
  return std::nullopt;
}

// A name too long, one not found and a `from` past the end all give entries.size(), so the result
// must be checked before it is used as an index.
std::size_t wad_directory::find_from(std::size_t from, const std::string& name) const {
  const auto wanted = name_bytes(name);
  if (!wanted) return entries.size();
  for (std::size_t i = from; i < entries.size(); ++i) {
    if (upper_bytes(entries[i].name) == *wanted) return i;
  }
  return entries.size();
}

name_index::name_index(const wad_directory& directory) {
  last_.reserve(directory.entries.size());
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    // A later entry replaces an earlier one of the same name: with equal names at 3 and 9, the
    // table keeps 9, as the backward scan would.
    last_.insert_or_assign(upper_key(directory.entries[i]), i);
  }
}

std::optional<std::size_t> name_index::find(const std::string& name) const {
  // As wad_directory::find compares them: the name's bytes against an entry's in upper case,
  // up to the first zero of each; no entry carries more than 8.
  if (name.size() > 8 || name.find('\0') != std::string::npos) return std::nullopt;
  const auto it = last_.find(name_key(name));
  if (it == last_.end()) return std::nullopt;
  return it->second;
}

// `index` must be below entries.size(), as nothing checks it here. With the directory at offset
// 12, entry 3 lies at 12 + 16 * 3 = 60.
found_lump wad_directory::lump(std::size_t index) const {
  return found_lump{header.dir_offset + dir_entry_size * static_cast<std::uint64_t>(index),
                    entries[index]};
}

namespace {

void parse_entries(const std::vector<std::uint8_t>& raw, wad_directory& directory) {
  // Division drops a trailing partial record, so the loop reads only whole 16-byte entries.
  directory.entries.resize(raw.size() / dir_entry_size);
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const std::uint8_t* bytes = raw.data() + dir_entry_size * i;
    dir_entry& entry = directory.entries[i];
    entry.data_offset = load_le32(bytes);
    entry.data_size = static_cast<std::int32_t>(load_le32(bytes + 4));
    std::copy(bytes + 8, bytes + 16, entry.name.begin());
  }
}

}  // namespace

wad_directory read_game_directory(wad_file& wad) {
  wad_directory directory;
  // An empty directory is a normal result here, not an error.
  if (!read_wad_header(wad, directory.header) || directory.header.entry_count <= 0) {
    return directory;
  }
  std::uint64_t length = 0;
  // A file whose length cannot be found out is read as one that holds no directory.
  if (wad.storage().length(length) != 0) return directory;
  // The comparison comes first because the unsigned subtraction would wrap for an offset past the
  // end.
  const std::uint64_t held = length > directory.header.dir_offset
                                 ? (length - directory.header.dir_offset) / dir_entry_size
                                 : 0;
  // The smaller count bounds the allocation by the file. With a length of 100, an offset of 12 and
  // 1000 entries claimed, 88 / 16 = 5 are read; header.entry_count still says 1000, so
  // entries.size() is the count to use.
  std::vector<std::uint8_t> raw(
      dir_entry_size *
      std::min<std::uint64_t>(held, static_cast<std::uint64_t>(directory.header.entry_count)));
  // A short read is rounded down to whole entries: 70 bytes become 64.
  raw.resize(wad.read_at(directory.header.dir_offset, raw) / dir_entry_size * dir_entry_size);
  parse_entries(raw, directory);
  return directory;
}

wad_directory read_directory(wad_file& wad, const std::string& label) {
  wad_directory directory;
  const auto magic_is = [&](const char* text) {
    return std::equal(directory.header.magic.begin(), directory.header.magic.end(), text);
  };
  // The header is read first, since the magic and the count mean nothing until that succeeds.
  if (!read_wad_header(wad, directory.header) || !(magic_is("IWAD") || magic_is("PWAD")) ||
      directory.header.entry_count < 0) {
    throw fatal_error(status_wad, format_message("%s is not a WAD\n", label.c_str()));
  }
  const auto count = static_cast<std::uint64_t>(directory.header.entry_count);
  // In 64 bits this cannot overflow: the offset is below 2^32 and the entries take less than 2^35
  // bytes.
  const std::uint64_t end = directory.header.dir_offset + dir_entry_size * count;
  // Entries may not overlap the header; an empty directory may give any offset within the file.
  if (directory.header.dir_offset < wad_header_size && count > 0) {
    throw fatal_error(status_wad, format_message("%s is not a WAD\n", label.c_str()));
  }
  std::uint64_t length = 0;
  if (const int error = wad.storage().length(length); error != 0) {
    throw fatal_error(status_wad, format_message("Can't read the WAD %s: %s\n", label.c_str(),
                                                 std::strerror(error)));
  }
  // Checked before the buffer is allocated, so a false count cannot ask for gigabytes.
  if (end > length) {
    throw fatal_error(
        status_wad,
        format_message("%s: its directory runs past the end of the file\n", label.c_str()));
  }
  std::vector<std::uint8_t> raw(dir_entry_size * count);
  // The read can still fall short after the length check, for instance on a read error, and is
  // then refused rather than parsed in part.
  if (wad.read_at(directory.header.dir_offset, raw) != raw.size()) {
    throw fatal_error(
        status_wad,
        format_message("%s: its directory runs past the end of the file\n", label.c_str()));
  }
  parse_entries(raw, directory);
  return directory;
}

}  // namespace quillon
