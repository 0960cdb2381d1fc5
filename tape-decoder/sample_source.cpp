// SPDX-License-Identifier: MIT
#include "sample_source.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "io_failure.h"

namespace vellmor::tape {

// Checks that a recording's shape can be decoded, picks one mono channel or the mix out of
// interleaved frames, and serves samples held in memory by means of both. The constructor throws
// on a bad shape, so later reads can divide by the channel count. Each read passes the unread
// frames to the channel picker and moves the position on, until an empty block marks the end.
void CheckRecordingShape(int sampleRate, int channels, std::int64_t frames) {
  if (channels < 1) throw IoFailure("No sound channels", EINVAL);
  // Below this rate the high tone has under three samples a cycle: too few
  // to tell the tones apart reliably.
  if (sampleRate > 0 && sampleRate < kLowestSampleRate) {
    throw IoFailure("Sample rate " + std::to_string(sampleRate) + " Hz is too low (" +
                        std::to_string(kLowestSampleRate) + " Hz at least)",
                    EINVAL);
  }
  // Zero and negative rates skip the message above and are refused here, along with rates over
  // 768000.
  if (sampleRate < kLowestSampleRate || sampleRate > 768000) {
    throw IoFailure("Unsupported sample rate " + std::to_string(sampleRate) + " Hz", EINVAL);
  }
  if (frames < 1) throw IoFailure("No sound in the file", EINVAL);
}

void PickChannel(const float* interleaved, std::size_t frames, int width, Channel channel,
                 std::vector<float>& block) {
  block.resize(frames);
  const std::size_t stride = static_cast<std::size_t>(width);
  // A mono recording has only the one channel, whichever is asked for.
  const std::size_t pick = channel == Channel::Right && stride > 1 ? 1 : 0;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const float* samples = &interleaved[frame * stride];
    if (channel == Channel::Mix) {
      float sum = 0.0f;
      for (std::size_t c = 0; c < stride; ++c) sum += samples[c];
      block[frame] = sum / static_cast<float>(stride);
    } else {
      block[frame] = samples[pick];
    }
  }
}

InterleavedSamples::InterleavedSamples(std::vector<float> interleaved, int sampleRate,
                                       int channels)
    : interleaved_(std::move(interleaved)), sampleRate_(sampleRate), channels_(channels) {
  // frames() divides by the channel count, so it is called only when that is positive; otherwise
  // the 0 is never looked at, because the channel check throws first.
  CheckRecordingShape(sampleRate_, channels_, channels_ > 0 ? frames() : 0);
}

std::int64_t InterleavedSamples::frames() const noexcept {
  return static_cast<std::int64_t>(interleaved_.size() / static_cast<std::size_t>(channels_));
}

void InterleavedSamples::Read(Channel channel, std::size_t maxFrames, std::vector<float>& block) {
  // The position grows by no more than what is left, so this cannot wrap below zero. At the end
  // count is 0 and the block is resized to empty.
  const std::size_t left = static_cast<std::size_t>(frames()) - nextFrame_;
  const std::size_t count = std::min(maxFrames, left);
  PickChannel(interleaved_.data() + nextFrame_ * static_cast<std::size_t>(channels_), count,
              channels_, channel, block);
  nextFrame_ += count;
}

}  // namespace vellmor::tape
