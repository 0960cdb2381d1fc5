// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace vellmor::tape {

// Halves the sample rate: a half-band low-pass, then every second sample.
// The tones and their edges lie below 7 kHz, so at 44,100 Hz half of the
// samples carry nothing the decoder needs; what lies above a quarter of the
// rate would fold back into the band and is taken out first (flat within
// 0.02 dB to 0.16 of the input rate, down 55 dB from 0.34 of it on).
// Blocks of any size give the same samples.
class HalfBandDecimator {
 public:
  // Input samples one call takes at most.
  static constexpr std::size_t kMaxBlock = 1024;
  // The filter's delay, in output samples: output m stands for input 2m - 8.
  static constexpr double kDelay = 4.0;

  // How many more input samples make `outputs` more output samples (at least 1).
  [[nodiscard]] std::size_t InputsFor(std::size_t outputs) const noexcept {
    return 2 * outputs - (odd_ ? 1 : 0);
  }
  // Filters `count` samples (at most kMaxBlock) and writes every second
  // into `out`; returns how many it wrote.
  std::size_t Process(const float* in, std::size_t count, float* out) noexcept;

 private:
  static constexpr std::size_t kHistory = 18;  // 19 taps
  float window_[kHistory + kMaxBlock] = {};    // the last inputs, then the new ones
  bool odd_ = false;                           // an input is waiting for its pair
};

}  // namespace vellmor::tape
