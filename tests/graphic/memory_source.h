// SPDX-License-Identifier: GPL-2.0-or-later
// Column data held in memory, as the decoders of picture.h read them (a Source: next() gives the
// next byte or EOF, take() a run of the next bytes), for decoding a lump's bytes in the tests,
// the fuzzers and the benchmark.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace qtest {

class memory_source {
 public:
  explicit memory_source(std::span<const std::uint8_t> data) : data_(data) {}
  int next() { return position_ < data_.size() ? data_[position_++] : EOF; }
  // Up to `most` of the next bytes, as many as lie together; empty at the end of the data.
  std::span<const std::uint8_t> take(std::size_t most) {
    const std::size_t count = std::min(most, data_.size() - position_);
    const auto run = data_.subspan(position_, count);
    position_ += count;
    return run;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

}  // namespace qtest
