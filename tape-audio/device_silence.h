// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <chrono>

namespace vellmor::audio {

// How long a device has moved no sound while it was waited for. Time
// between two looks counts only up to `longestLook`: a longer wait means
// the program did not run (stopped with Ctrl-Z, starved by the machine),
// and the device was not silent then, it was not listened to.
class DeviceSilence {
 public:
  using Clock = std::chrono::steady_clock;

  DeviceSilence(Clock::duration limit, Clock::duration longestLook)
      : limit_(limit), longestLook_(longestLook) {}

  // Waiting starts (again) at `now`: the time before it is nobody's.
  void Resume(Clock::time_point now) { lastLook_ = now; }
  // The device moved sound at `now`.
  void Moved(Clock::time_point now) {
    silent_ = {};
    lastLook_ = now;
  }
  // Still nothing at `now`: true once the device has been silent past the limit.
  [[nodiscard]] bool TooLong(Clock::time_point now) {
    silent_ += std::min<Clock::duration>(now - lastLook_, longestLook_);
    lastLook_ = now;
    return silent_ > limit_;
  }

 private:
  Clock::duration limit_;
  Clock::duration longestLook_;
  Clock::duration silent_{};
  Clock::time_point lastLook_{};
};

}  // namespace vellmor::audio
