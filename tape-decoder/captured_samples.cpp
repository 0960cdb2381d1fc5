// SPDX-License-Identifier: MIT
#include "captured_samples.h"

#include <algorithm>
#include <cmath>

namespace vellmor::tape {

void QuantizeAsWav(const float* samples, std::size_t count, std::vector<std::int16_t>& stored,
                   std::vector<float>& heard) {
  stored.resize(count);
  heard.resize(count);
  for (std::size_t index = 0; index < count; ++index) {
    const long value = std::lrint(static_cast<double>(samples[index]) * 32767.0);
    // Clamped before narrowing: a sample of 2.0 scales to 65534, which the cast alone would wrap
    // to -2.
    stored[index] = static_cast<std::int16_t>(std::clamp(value, -32768L, 32767L));
    // Dividing by a power of two is exact; 1.0, stored as 32767, is heard just below 1.
    heard[index] = static_cast<float>(stored[index]) / 32768.0f;
  }
}

}  // namespace vellmor::tape
