// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "record.h"

namespace vellmor::tape {

// What decoding a recording gave.
struct RecordingReading {
  std::vector<Record> records;
  std::vector<Fault> faults;
  Channel channel = Channel::Mix;  // the channel the records come from
  bool cancelled = false;
  std::string file;      // the path as the user gave it
  double seconds = 0.0;  // how long the sound lasts, as read
};

// Reports progress (0 to 1); returning false cancels the decoding.
using DecodeProgress = std::function<bool(double fraction)>;

}  // namespace vellmor::tape
