// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad_directory.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <new>

#include "dos_error.h"

namespace kelvane {

namespace {

// ReadWadDirectory and BuildPwad both step through a WAD by these sizes. Inside an entry the data
// offset is at 0, the data size at 4 and the name at 8.
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kNameSize = 8;

// Each byte is widened to 32 unsigned bits before its shift; left as int, a top byte of 0x80 or
// more shifted by 24 would land in the sign bit.
std::uint32_t Le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | std::uint32_t{bytes[1]} << 8 |
         std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
}

// Overwrites four bytes in place and never grows the vector, so the caller must have sized it to
// at least `at` + 4.
void PutLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The cast to unsigned char matters: toupper is undefined for a negative char, which a name byte
// above 0x7F can be.
std::string UpperName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Reads exactly `count` bytes at `offset`; false when the file ends before.
bool ReadAt(platform::File& file, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
  file.Seek(offset);
  std::size_t done = 0;
  // A read may give fewer bytes than asked for, so the loop goes on until `count` is reached; a
  // read of 0 is the end of the file. A `count` of 0 succeeds without touching the buffer, as an
  // empty directory needs.
  while (done < count) {
    const std::size_t got = file.Read(buffer + done, count - done);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

std::optional<WadDirectory> ReadWadDirectory(platform::File& file) {
  const std::int64_t size = file.Size();
  std::uint8_t header[kHeaderSize];
  if (size < static_cast<std::int64_t>(kHeaderSize) || !ReadAt(file, 0, header, kHeaderSize)) {
    return std::nullopt;
  }
  WadDirectory directory;
  directory.Magic.assign(reinterpret_cast<const char*>(header), 4);
  if (directory.Magic != "IWAD" && directory.Magic != "PWAD") return std::nullopt;
  // Both fields are signed in the engines; a negative one is no directory.
  const auto count = static_cast<std::int32_t>(Le32(header + 4));
  const auto offset = static_cast<std::int32_t>(Le32(header + 8));
  // The sum is made in 64 bits: a count of 268,435,456 times 16 is 2^32, which would wrap to 0 in
  // 32 bits and pass. This test also keeps the allocation below no larger than the file.
  if (count < 0 || offset < 0 ||
      std::int64_t{offset} + std::int64_t{count} * static_cast<std::int64_t>(kEntrySize) > size) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> entries;
  try {
    entries.resize(static_cast<std::size_t>(count) * kEntrySize);
  } catch (const std::bad_alloc&) {
    throw platform::RuntimeError(platform::kOutOfMemory);
  }
  if (!ReadAt(file, offset, entries.data(), entries.size())) return std::nullopt;
  directory.Lumps.reserve(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const std::uint8_t* entry = entries.data() + i * kEntrySize;
    WadLump lump;
    // Offset and size are taken as unsigned, unlike the header's fields, so values from 2^31 up
    // stay positive and their 64-bit sum in SoundLumps cannot overflow.
    lump.Offset = Le32(entry);
    lump.Size = Le32(entry + 4);
    const char* name = reinterpret_cast<const char*>(entry + 8);
    std::size_t length = 0;
    while (length < kNameSize && name[length] != '\0') ++length;
    // A name of the full 8 characters has no zero behind it, so the length is passed explicitly.
    lump.Name.assign(name, length);
    directory.Lumps.push_back(std::move(lump));
  }
  return directory;
}

std::vector<SoundLump> SoundLumps(platform::File& file, const WadDirectory& directory) {
  const std::int64_t size = file.Size();
  std::map<std::string, std::size_t> last;  // the entry each name stands for
  for (std::size_t i = 0; i < directory.Lumps.size(); ++i) {
    // Later entries overwrite earlier ones, leaving the last index of each name.
    last[UpperName(directory.Lumps[i].Name)] = i;
  }
  std::vector<SoundLump> sounds;
  for (std::size_t i = 0; i < directory.Lumps.size(); ++i) {
    const WadLump& lump = directory.Lumps[i];
    // With one name at entries 3 and 9 the map holds 9, so entry 3 is skipped. If entry 9 is no
    // sound, the name yields nothing, even when entry 3 is one.
    if (last[UpperName(lump.Name)] != i) continue;
    if (lump.Size < static_cast<std::int64_t>(kDmxHeaderSize) || lump.Offset + lump.Size > size) {
      continue;
    }
    std::array<std::uint8_t, kDmxHeaderSize> header{};
    if (!ReadAt(file, lump.Offset, header.data(), header.size())) continue;
    if (const auto found = IsDmxSound(header, lump.Size)) sounds.push_back({lump, *found});
  }
  return sounds;
}

std::vector<std::uint8_t> BuildPwad(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& lumps) {
  // The count and the directory's offset stay zero until the data is in place. Lumps of 10 and 5
  // bytes get offsets 12 and 22, the directory starts at 27, and the whole is 59 bytes.
  std::vector<std::uint8_t> wad(kHeaderSize);
  std::copy_n("PWAD", 4, wad.begin());
  std::vector<WadLump> entries;
  for (const auto& [name, data] : lumps) {
    // The entry must be recorded before the insert, while the WAD's size is still this lump's
    // offset.
    entries.push_back({name, static_cast<std::int64_t>(wad.size()),
                       static_cast<std::int64_t>(data.size())});
    wad.insert(wad.end(), data.begin(), data.end());
  }
  PutLe32(wad, 4, static_cast<std::uint32_t>(entries.size()));
  PutLe32(wad, 8, static_cast<std::uint32_t>(wad.size()));
  for (const WadLump& entry : entries) {
    const std::size_t at = wad.size();
    // Zero-filling the new entry pads a short name; the copy below cuts a name longer than 8
    // characters and leaves its case alone.
    wad.resize(at + kEntrySize, 0);
    PutLe32(wad, at, static_cast<std::uint32_t>(entry.Offset));
    PutLe32(wad, at + 4, static_cast<std::uint32_t>(entry.Size));
    std::copy_n(entry.Name.begin(), std::min(entry.Name.size(), kNameSize), wad.begin() + at + 8);
  }
  return wad;
}

}  // namespace kelvane
