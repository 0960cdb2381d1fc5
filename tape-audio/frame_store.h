// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellmor::audio {

// Where a capture's frames are kept: its WAV (CaptureWav), or a test's
// stand-in for a disk that stalls.
class FrameStore {
 public:
  virtual ~FrameStore() = default;
  // Interleaved 16-bit frames. Throws IoFailure.
  virtual void Write(const std::int16_t* interleaved, std::size_t frames) = 0;
};

}  // namespace vellmor::audio
