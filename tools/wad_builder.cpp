// SPDX-License-Identifier: GPL-2.0-or-later
#include "wad_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wadtools {

namespace {
constexpr std::uint32_t kHeaderSize = 12;
constexpr std::size_t kEntrySize = 16;
}  // namespace

void PutLe16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<std::uint8_t>(value);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t GetLe16(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

std::uint32_t GetLe32(const Bytes& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes.at(offset + i);
  return value;
}

WadBuilder& WadBuilder::Add(const std::string& name, Bytes data) {
  entries_.push_back({NextOffset(), static_cast<std::uint32_t>(data.size()), name.substr(0, 8)});
  data_.insert(data_.end(), data.begin(), data.end());
  return *this;
}

WadBuilder& WadBuilder::PadTo(std::uint32_t offset, std::uint8_t fill) {
  if (offset < NextOffset()) throw std::logic_error("WadBuilder::PadTo: data already past offset");
  data_.resize(offset - kHeaderSize, fill);
  return *this;
}

std::uint32_t WadBuilder::NextOffset() const {
  return kHeaderSize + static_cast<std::uint32_t>(data_.size());
}

WadBuilder& WadBuilder::Magic(const std::string& magic) {
  magic_ = magic;
  return *this;
}

Bytes WadBuilder::Build() const {
  Bytes wad(kHeaderSize, 0);
  for (std::size_t i = 0; i < 4 && i < magic_.size(); ++i) wad[i] = magic_[i];
  wad.insert(wad.end(), data_.begin(), data_.end());
  const std::size_t dir_offset = wad.size();
  PutLe32(wad, 4, static_cast<std::uint32_t>(entries_.size()));
  PutLe32(wad, 8, static_cast<std::uint32_t>(dir_offset));
  wad.resize(dir_offset + entries_.size() * kEntrySize, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::size_t at = dir_offset + i * kEntrySize;
    PutLe32(wad, at, entries_[i].offset);
    PutLe32(wad, at + 4, entries_[i].size);
    for (std::size_t c = 0; c < entries_[i].name.size(); ++c) wad[at + 8 + c] = entries_[i].name[c];
  }
  return wad;
}

Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace wadtools
