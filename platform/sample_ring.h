// A lock-free ring of device samples between one producer thread (the emulation) and one
// consumer thread (the audio device's callback). When it is full, new samples are dropped.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

class SampleRing {
 public:
  static constexpr std::size_t kCapacity = 1 << 15;  // about 0.74 s at 44,100 Hz

  // Producer side: appends what fits; returns how many were taken.
  std::size_t Push(const std::int16_t* samples, std::size_t count) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t room = kCapacity - (head - tail);
    const std::size_t n = count < room ? count : room;
    for (std::size_t i = 0; i < n; ++i) buffer_[(head + i) % kCapacity] = samples[i];
    head_.store(head + n, std::memory_order_release);
    return n;
  }

  // Consumer side: takes up to `count`; returns how many were taken.
  std::size_t Pop(std::int16_t* samples, std::size_t count) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = count < head - tail ? count : head - tail;
    for (std::size_t i = 0; i < n; ++i) samples[i] = buffer_[(tail + i) % kCapacity];
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

  std::size_t Size() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

 private:
  std::array<std::int16_t, kCapacity> buffer_{};
  std::atomic<std::size_t> head_{0};  // written by the producer
  std::atomic<std::size_t> tail_{0};  // written by the consumer
};

}  // namespace platform
