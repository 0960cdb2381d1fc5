// SPDX-License-Identifier: MIT
#include "device_clock.h"

#include <algorithm>
#include <cmath>

namespace vellmor::audio {
namespace {

// Less than this is a busy machine's delay, not a loss anyone can tell.
constexpr double kLossSeconds = 0.2;
// Behind stays put while it stays near its lowest: a block handed over
// late (PulseAudio hands one a block or two late now and then, the next
// with it) only raises it for a moment. Further below its lowest, the
// device is catching up (a burst of what it kept); further above, sound is
// going missing. It must stay put this long to count.
constexpr double kEarlySeconds = 0.02;
constexpr double kLateSeconds = 0.15;
constexpr double kSteadySeconds = 1.0;
// Blocks further apart than this on the wall: the sound thread did not run
// (the program stopped, or starved), and what is lost was lost there.
constexpr double kBlockGapSeconds = 0.25;

}  // namespace

std::uint64_t DeviceClock::Frames(double seconds) const {
  return static_cast<std::uint64_t>(std::lround(std::max(seconds, 0.0) * sampleRate_));
}

std::optional<LostFrames> DeviceClock::Block(double now, std::uint64_t frames, bool overflow,
                                             std::uint64_t position) {
  const bool first = received_ == 0;
  if (first) origin_ = now;
  received_ += frames;
  const double behind = now - origin_ - static_cast<double>(received_) / sampleRate_;
  // The longest gap since it last settled is where the sound went: a
  // device slow to start (or a starved moment) must not hide a stop after it.
  const double gap = now - lastBlock_;
  if (!first && gap > kBlockGapSeconds && (!gapSeen_ || gap > gapSeconds_)) {
    gapSeen_ = true;
    gapAt_ = position;
    gapSeconds_ = gap;
    behindBeforeGap_ = lastBehind_;
  }
  lastBlock_ = now;
  lastBehind_ = behind;

  std::optional<LostFrames> lost;
  if (overflow) {
    const double measured = settled_ ? std::max(behind - settledBehind_ - told_, 0.0) : 0.0;
    told_ += measured;
    lost = LostFrames{LossKind::DeviceLost, position, Frames(measured)};
  }
  if (first || behind < steadyAt_ - kEarlySeconds || behind > steadyAt_ + kLateSeconds) {
    steadySince_ = now;
    steadyAt_ = behind;
    return lost;
  }
  steadyAt_ = std::min(steadyAt_, behind);
  if (now - steadySince_ < kSteadySeconds) return lost;
  // Stopped before it had ever settled (Ctrl-Z the moment a capture
  // starts): where it stood before the blocks stopped coming is all there is
  // to measure by, and only a stop far longer than any start-up hiccup is
  // taken for one.
  const bool measurable = settled_ || (gapSeen_ && gapSeconds_ > kSteadySeconds);
  const double untold = steadyAt_ - (settled_ ? settledBehind_ + told_ : behindBeforeGap_);
  if (measurable && !lost && untold > kLossSeconds) {
    lost = LostFrames{LossKind::DeviceLost, gapSeen_ ? gapAt_ : position, Frames(untold)};
  }
  settled_ = true;
  settledBehind_ = steadyAt_;
  told_ = 0.0;
  gapSeen_ = false;
  steadySince_ = now;
  return lost;
}

}  // namespace vellmor::audio
