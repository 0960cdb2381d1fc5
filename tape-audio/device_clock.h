// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "lost_sound.h"

namespace vellmor::audio {

// Tells the sound a device lost from when its blocks come in. The sound it
// delivers keeps pace with the clock on the wall; when it falls behind for
// good, sound was lost (as while the program is stopped longer than the
// sound server keeps sound for it, or in an overrun of the card). Behind is
// "for good" once it has stayed put for a while, after any burst of what
// the device had kept meanwhile; a slow drift of the device's clock is
// followed, never counted. A block the device marks as following an
// overflow is a loss at once, as long as the clock says it was.
class DeviceClock {
 public:
  explicit DeviceClock(int sampleRate) : sampleRate_(sampleRate) {}

  // A block of `frames` came in at `now` (seconds of a steady clock),
  // `position` frames into the capture; `overflow`: the device says it
  // lost sound before it. The stretch lost, once it is known.
  [[nodiscard]] std::optional<LostFrames> Block(double now, std::uint64_t frames, bool overflow,
                                                std::uint64_t position);

 private:
  [[nodiscard]] std::uint64_t Frames(double seconds) const;

  int sampleRate_;
  double origin_ = 0.0;
  std::uint64_t received_ = 0;
  double lastBlock_ = 0.0;
  double steadySince_ = 0.0;  // behind has stayed put since
  double steadyAt_ = 0.0;     // near this, the lowest it has been since
  bool settled_ = false;
  double settledBehind_ = 0.0;  // where it last stayed
  double told_ = 0.0;           // of what it is behind since, lost already told
  bool gapSeen_ = false;        // the blocks stopped coming for a while since
  std::uint64_t gapAt_ = 0;     // at this position (the longest such gap)
  double gapSeconds_ = 0.0;     // for this long
  double behindBeforeGap_ = 0.0;  // and stood this far behind before it
  double lastBehind_ = 0.0;
};

}  // namespace vellmor::audio
