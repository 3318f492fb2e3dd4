// SPDX-License-Identifier: GPL-2.0-or-later
// Column data held in memory, as the decoders of picture.h read them (a Source: next() gives the
// next byte or EOF), for decoding a lump's bytes in the tests, the fuzzers and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace qtest {

class memory_source {
 public:
  explicit memory_source(std::span<const std::uint8_t> data) : data_(data) {}
  int next() { return position_ < data_.size() ? data_[position_++] : EOF; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

}  // namespace qtest
