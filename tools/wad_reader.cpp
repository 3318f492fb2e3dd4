// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad_reader.h"

#include <algorithm>

namespace wadtools {

namespace {
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kEntrySize = 16;
}  // namespace

WadReader::WadReader(Bytes bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() < kHeaderSize) throw WadFormatError("shorter than a WAD header");
  const std::uint64_t count = GetLe32(bytes_, 4);
  const std::uint64_t dir = GetLe32(bytes_, 8);
  if (count > 0x7FFFFFFF || dir + count * kEntrySize > bytes_.size()) {
    throw WadFormatError("the directory lies outside the file");
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(dir + i * kEntrySize);
    LumpInfo lump{"", GetLe32(bytes_, at), GetLe32(bytes_, at + 4)};
    for (std::size_t c = 0; c < 8 && bytes_[at + 8 + c] != 0; ++c) {
      lump.name.push_back(static_cast<char>(bytes_[at + 8 + c]));
    }
    if (std::uint64_t{lump.offset} + lump.size > bytes_.size()) {
      throw WadFormatError("lump " + lump.name + " lies outside the file");
    }
    lumps_.push_back(std::move(lump));
  }
}

WadReader WadReader::FromFile(const std::filesystem::path& path) {
  return WadReader(ReadFileBytes(path));
}

const LumpInfo* WadReader::Entry(const std::string& name) const {
  const auto it = std::find_if(lumps_.begin(), lumps_.end(),
                               [&](const LumpInfo& lump) { return lump.name == name; });
  return it == lumps_.end() ? nullptr : &*it;
}

std::optional<Bytes> WadReader::Find(const std::string& name) const {
  const LumpInfo* lump = Entry(name);
  if (!lump) return std::nullopt;
  return Bytes(bytes_.begin() + lump->offset, bytes_.begin() + lump->offset + lump->size);
}

bool WadReader::Has(const std::string& name) const { return Entry(name) != nullptr; }

}  // namespace wadtools
