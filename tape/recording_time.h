// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace vellmor::tape {

// A moment of a recording as people read it: "1:02.347" (minutes, seconds,
// milliseconds; minutes go past 59 rather than adding hours).
[[nodiscard]] std::string FormatRecordingTime(double seconds);

// The place of a fault in a recording: "at 1:02.347".
[[nodiscard]] std::string AtRecordingTime(double seconds);
// "1:02.3": a capture's time so far, to a tenth of a second, as its meter shows it.
[[nodiscard]] std::string FormatElapsedTime(double seconds);

}  // namespace vellmor::tape
