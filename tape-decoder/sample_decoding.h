// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "recording_reading.h"
#include "sample_source.h"

namespace vellmor::tape {

// Decodes a whole recording; `file` names it in records and faults. With
// `automatic`, the channels are mixed and, when the mix gives no record with
// a good checksum, each channel is tried alone and the one with the most
// good records is kept. A source that ends early gets a fault saying so.
// Throws what the source throws.
[[nodiscard]] RecordingReading DecodeSamples(SampleSource& source, const std::string& file,
                                             Channel channel, bool automatic = true,
                                             const DecodeProgress& progress = {});

}  // namespace vellmor::tape
