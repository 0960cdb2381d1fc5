// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "lost_sound.h"

namespace vellmor::audio {

// Stretches of lost sound handed from the sound system's callback to the
// thread that reads, without a lock, as the samples are (see SampleRing).
// Losses are rare and the reader looks many times a second: a log that is
// full all the same counts what it could not hold, and says so at the end.
class LossLog {
 public:
  // Producer side.
  void Push(const LostFrames& lost) noexcept {
    const std::size_t write = write_.load(std::memory_order_relaxed);
    if (write - read_.load(std::memory_order_acquire) == entries_.size()) {
      unlogged_.fetch_add(lost.frames, std::memory_order_relaxed);
      return;
    }
    entries_[write % entries_.size()] = lost;
    write_.store(write + 1, std::memory_order_release);
  }

  // Consumer side: false when none waits.
  bool Pop(LostFrames& lost) noexcept {
    const std::size_t read = read_.load(std::memory_order_relaxed);
    if (read == write_.load(std::memory_order_acquire)) return false;
    lost = entries_[read % entries_.size()];
    read_.store(read + 1, std::memory_order_release);
    return true;
  }

  // Frames lost in stretches the full log could not hold.
  [[nodiscard]] std::size_t unlogged() const noexcept {
    return unlogged_.load(std::memory_order_relaxed);
  }

 private:
  std::array<LostFrames, 256> entries_{};
  alignas(64) std::atomic<std::size_t> write_{0};
  alignas(64) std::atomic<std::size_t> read_{0};
  std::atomic<std::size_t> unlogged_{0};
};

}  // namespace vellmor::audio
