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
    stored[index] = static_cast<std::int16_t>(std::clamp(value, -32768L, 32767L));
    heard[index] = static_cast<float>(stored[index]) / 32768.0f;
  }
}

void MonoOf(const std::vector<float>& interleaved, std::size_t frames, int channels,
            Channel channel, std::vector<float>& mono) {
  mono.resize(frames);
  const auto width = static_cast<std::size_t>(channels);
  const std::size_t pick = channel == Channel::Right && channels > 1 ? 1 : 0;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const float* sample = &interleaved[frame * width];
    if (channel == Channel::Mix) {
      float sum = 0.0f;
      for (std::size_t index = 0; index < width; ++index) sum += sample[index];
      mono[frame] = sum / static_cast<float>(width);
    } else {
      mono[frame] = sample[pick];
    }
  }
}

}  // namespace vellmor::tape
