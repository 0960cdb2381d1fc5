// SPDX-License-Identifier: MIT
#include "stamped_blocks.h"

#include <cmath>

namespace vellmor::web {

// Places each block at the end of the last one, moved on by the frames its stamp is late, and
// keeps its end as the reference for the next call, so blocks must come in order.
std::uint64_t StampedBlocks::Position(double stampMicroseconds, std::uint64_t frames) {
  const double microsecondsPerFrame = 1e6 / sampleRate_;
  std::uint64_t position = end_;
  if (expectedStamp_) {
    const double lateFrames = (stampMicroseconds - *expectedStamp_) / microsecondsPerFrame;
    // At 48000 Hz, a 480-frame block stamped 0 is expected to end at 10000 us; a next stamp of
    // 30000 is 960 frames late, over the limit of 240, so that block starts at 1440.
    if (lateFrames > static_cast<double>(lastFrames_) / 2) position += static_cast<std::uint64_t>(std::lround(lateFrames));
  }
  expectedStamp_ = stampMicroseconds + static_cast<double>(frames) * microsecondsPerFrame;
  lastFrames_ = frames;
  end_ = position + frames;
  return position;
}

}  // namespace vellmor::web
