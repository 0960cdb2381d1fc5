// SPDX-License-Identifier: MIT
#include "half_band_decimator.h"

#include <algorithm>

namespace vellmor::tape {
namespace {

// A half-band sinc under a Kaiser window (beta 5), 19 taps: every second
// tap is zero, the middle one is a half, and these stand on either side of
// it at distances 1, 3, 5, 7 and 9 (summing with the middle to 1 at DC).
constexpr float kTap1 = 0.310863087f;
constexpr float kTap3 = -0.0863156457f;
constexpr float kTap5 = 0.0351502839f;
constexpr float kTap7 = -0.0130564311f;
constexpr float kTap9 = 0.00335870549f;

}  // namespace

std::size_t HalfBandDecimator::Process(const float* in, std::size_t count, float* out) noexcept {
  count = std::min(count, kMaxBlock);
  std::copy(in, in + count, window_ + kHistory);
  // Outputs fall on every second input, counted from the recording's start:
  // the first here is the new input 0 when one was waiting, else input 1.
  std::size_t written = 0;
  for (std::size_t newest = odd_ ? 0 : 1; newest < count; newest += 2) {
    const float* x = window_ + newest + kHistory / 2;  // the middle tap
    out[written++] = 0.5f * x[0] + kTap1 * (x[-1] + x[1]) + kTap3 * (x[-3] + x[3]) +
                     kTap5 * (x[-5] + x[5]) + kTap7 * (x[-7] + x[7]) + kTap9 * (x[-9] + x[9]);
  }
  odd_ = (odd_ ? 1 : 0) + count % 2 == 1;
  std::copy(window_ + count, window_ + count + kHistory, window_);
  return written;
}

}  // namespace vellmor::tape
