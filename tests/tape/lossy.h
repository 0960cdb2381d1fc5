// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "degrade.h"

namespace vellmor::testing {

// The sound encoded as a constant-bit-rate MP3 (through libsndfile, in a
// temporary file) and decoded again, or nothing when this libsndfile cannot
// write MP3.
[[nodiscard]] std::optional<Samples> Mp3RoundTrip(const Samples& samples, int sampleRate,
                                                  int kbitPerSecond);

}  // namespace vellmor::testing
