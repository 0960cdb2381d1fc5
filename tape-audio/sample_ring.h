// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace vellmor::audio {

// Samples handed from one thread to one other without a lock, so that the
// sound system's callback never waits for the thread that decodes and writes:
// when the ring is full, the callback drops its block and the loss is
// counted instead.
class SampleRing {
 public:
  // Room for at least `capacity` samples (rounded up to a power of two).
  explicit SampleRing(std::size_t capacity)
      : size_(RoundedUp(capacity)), samples_(std::make_unique<float[]>(size_)) {}

  SampleRing(const SampleRing&) = delete;
  SampleRing& operator=(const SampleRing&) = delete;

  // Producer side: the whole block, or (when it does not fit) none of it,
  // so that interleaved frames never come apart. False when dropped.
  bool Push(const float* samples, std::size_t count) noexcept {
    const std::size_t write = write_.load(std::memory_order_relaxed);
    const std::size_t read = read_.load(std::memory_order_acquire);
    if (count > size_ - (write - read)) {
      dropped_.fetch_add(count, std::memory_order_relaxed);
      return false;
    }
    for (std::size_t index = 0; index < count; ++index) {
      samples_[(write + index) & (size_ - 1)] = samples[index];
    }
    write_.store(write + count, std::memory_order_release);
    return true;
  }

  // Consumer side. Returns how many samples were taken (0 when empty).
  std::size_t Pop(float* samples, std::size_t maxCount) noexcept {
    const std::size_t read = read_.load(std::memory_order_relaxed);
    const std::size_t write = write_.load(std::memory_order_acquire);
    const std::size_t taken = std::min(maxCount, write - read);
    for (std::size_t index = 0; index < taken; ++index) {
      samples[index] = samples_[(read + index) & (size_ - 1)];
    }
    read_.store(read + taken, std::memory_order_release);
    return taken;
  }

  // Either side: samples waiting, and samples a full ring refused so far.
  [[nodiscard]] std::size_t waiting() const noexcept {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }
  [[nodiscard]] std::size_t room() const noexcept { return size_ - waiting(); }
  [[nodiscard]] std::size_t capacity() const noexcept { return size_; }
  [[nodiscard]] std::size_t dropped() const noexcept {
    return dropped_.load(std::memory_order_relaxed);
  }

 private:
  static std::size_t RoundedUp(std::size_t capacity) {
    std::size_t size = 1;
    while (size < capacity) size <<= 1;
    return size;
  }

  const std::size_t size_;
  std::unique_ptr<float[]> samples_;
  // Running counts; their difference is what waits. They only grow, and a
  // size_t wraps around consistently.
  alignas(64) std::atomic<std::size_t> write_{0};
  alignas(64) std::atomic<std::size_t> read_{0};
  std::atomic<std::size_t> dropped_{0};
};

}  // namespace vellmor::audio
