// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the directory of a WAD held in memory and hands out its lumps. Every offset and size
// of the header and the directory is checked against the file's length, so a truncated or
// lying WAD gives a clear error instead of a read past the buffer.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wad_builder.h"

namespace wadtools {

class WadFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LumpInfo {
  std::string name;  // up to 8 characters, the zero padding removed
  std::uint32_t offset;
  std::uint32_t size;
};

class WadReader {
 public:
  // Throws WadFormatError when the header, the directory or a lump lies outside `bytes`.
  explicit WadReader(Bytes bytes);
  // Reads the file; throws std::runtime_error when it cannot be read.
  static WadReader FromFile(const std::filesystem::path& path);

  const std::vector<LumpInfo>& Lumps() const { return lumps_; }
  // The data of the first lump of that name (names compare exactly), or nothing.
  std::optional<Bytes> Find(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  const LumpInfo* Entry(const std::string& name) const;

  Bytes bytes_;
  std::vector<LumpInfo> lumps_;
};

}  // namespace wadtools
