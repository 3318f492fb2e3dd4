// SPDX-License-Identifier: GPL-2.0-or-later
// Builds WAD files in memory: a 12-byte header, the lumps' data one after another, and the
// directory of 16-byte entries behind the data. Used by the demo game directory builder and by
// the tests, which also take the bytes apart again to make broken WADs on purpose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wadtools {

using Bytes = std::vector<std::uint8_t>;

void PutLe16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PutLe32(Bytes& bytes, std::size_t offset, std::uint32_t value);
std::uint16_t GetLe16(const Bytes& bytes, std::size_t offset);
std::uint32_t GetLe32(const Bytes& bytes, std::size_t offset);

class WadBuilder {
 public:
  // Appends a lump; its name is cut to 8 characters and zero-padded in the directory.
  WadBuilder& Add(const std::string& name, Bytes data);
  // Inserts unreferenced filler bytes so that the next lump's data starts at file offset
  // `offset`. Requires that the data written so far ends at or before `offset`.
  WadBuilder& PadTo(std::uint32_t offset, std::uint8_t fill = 0x80);
  // File offset at which the next lump's data would start.
  std::uint32_t NextOffset() const;
  // Header magic ("IWAD" by default).
  WadBuilder& Magic(const std::string& magic);

  Bytes Build() const;

 private:
  struct Entry {
    std::uint32_t offset;
    std::uint32_t size;
    std::string name;
  };
  std::string magic_ = "IWAD";
  Bytes data_;  // everything behind the header
  std::vector<Entry> entries_;
};

// `count` bytes of `bytes` from `offset`; the range lies within `bytes`.
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t count);

Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace wadtools
