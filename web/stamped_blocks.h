// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

namespace vellmor::web {

// Where each block of the microphone's sound starts in the take, from the
// capture time the browser stamps on it. What the browser loses on the way
// (a block dropped from a queue nobody read in time, a device that skipped
// ahead) it loses a whole block at a time, and the block after it is
// stamped that much later than the last one's end: the take then leaves the
// lost frames out at that place, to be told as lost. A block stamped late by
// less than half a block is the stamps' own jitter; one stamped early has
// nothing missing before it.
class StampedBlocks {
 public:
  explicit StampedBlocks(int sampleRate) : sampleRate_(sampleRate) {}

  // A block of `frames` stamped `stampMicroseconds`: the frame of the take
  // it starts at, past where the last one ended by the frames lost between.
  [[nodiscard]] std::uint64_t Position(double stampMicroseconds, std::uint64_t frames);
  // Where the last block ended.
  [[nodiscard]] std::uint64_t end() const { return end_; }

 private:
  int sampleRate_;
  std::optional<double> expectedStamp_;  // where the last block's end falls (us)
  std::uint64_t lastFrames_ = 0;
  std::uint64_t end_ = 0;
};

}  // namespace vellmor::web
