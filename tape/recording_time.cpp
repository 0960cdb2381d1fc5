// SPDX-License-Identifier: MIT
#include "recording_time.h"

#include <cmath>
#include <cstdio>

namespace vellmor::tape {

std::string FormatRecordingTime(double seconds) {
  // Rounded before it is split, so 59.9996 carries over to "1:00.000". Negative, infinite and NaN
  // times give "0:00.000".
  const long long milliseconds =
      std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000.0) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", milliseconds / 60000,
                milliseconds / 1000 % 60, milliseconds % 1000);
  return text;
}

std::string AtRecordingTime(double seconds) { return "at " + FormatRecordingTime(seconds); }

std::string FormatElapsedTime(double seconds) {
  const std::string time = FormatRecordingTime(seconds);
  // Drops two digits without rounding: "1:02.387" becomes "1:02.3".
  return time.substr(0, time.size() - 2);
}

}  // namespace vellmor::tape
