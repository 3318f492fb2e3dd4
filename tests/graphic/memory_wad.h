// SPDX-License-Identifier: GPL-2.0-or-later
// A WAD held in memory behind the editor's wad_file interface, for running a whole store
// without a disk: in the tests and the fuzzers. It can make one of its changing calls fail, as
// a full disk or an I/O error does, and shows every state the bytes pass through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "wad_file.h"

namespace qtest {

class memory_wad_file final : public quillon::wad_file {
 public:
  explicit memory_wad_file(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // The Nth changing call (write_at, sync, truncate; counted from 1) fails with `error`, and so
  // does each call numbered in `also`. With `partial`, a failing write first writes the first
  // half of its bytes.
  void fail_call(int n, int error, bool partial = false, std::vector<int> also = {}) {
    fail_at_ = std::move(also);
    fail_at_.push_back(n);
    error_ = error;
    partial_ = partial;
  }
  int changing_calls() const { return calls_; }

  // Called after every changing call, with the bytes as they are then.
  std::function<void(const std::vector<std::uint8_t>&)> after_change;

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  int write_at(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  int sync() override;
  int truncate(std::uint64_t length) override;
  std::uint64_t length() override { return bytes_.size(); }

 private:
  int changed(int result);
  bool failing() {
    ++calls_;
    return std::find(fail_at_.begin(), fail_at_.end(), calls_) != fail_at_.end();
  }

  std::vector<std::uint8_t> bytes_;
  int calls_ = 0;
  std::vector<int> fail_at_;
  int error_ = 0;
  bool partial_ = false;
};

}  // namespace qtest
