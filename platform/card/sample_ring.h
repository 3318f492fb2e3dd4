// SPDX-License-Identifier: GPL-2.0-or-later
// A lock-free ring of the DAC's written samples between one producer thread (the emulation) and
// one consumer thread (the audio device's callback).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

struct WrittenSample {
  std::uint64_t ticks;  // emulated time of the write
  std::int16_t level;
};

class SampleRing {
 public:
  static constexpr std::size_t kCapacity = 1 << 15;  // about 3 s at 11,025 writes a second

  // Producer side: false when the ring is full.
  bool Push(const WrittenSample& sample) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_seq_cst) == kCapacity) return false;
    buffer_[head % kCapacity] = sample;
    head_.store(head + 1, std::memory_order_seq_cst);
    return true;
  }

  // Consumer side: false when the ring is empty.
  bool Pop(WrittenSample& sample) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_seq_cst) == tail) return false;
    sample = buffer_[tail % kCapacity];
    tail_.store(tail + 1, std::memory_order_seq_cst);
    return true;
  }

  bool Empty() const {
    return head_.load(std::memory_order_seq_cst) == tail_.load(std::memory_order_seq_cst);
  }

 private:
  std::array<WrittenSample, kCapacity> buffer_{};
  std::atomic<std::size_t> head_{0};  // written by the producer
  std::atomic<std::size_t> tail_{0};  // written by the consumer
};

}  // namespace platform
