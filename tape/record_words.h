// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record.h"
#include "tape_words.h"

namespace vellmor::tape {

// How a record is spoken of, the same for a file read and a cassette
// listened to, by the command line and the page alike.

// "Micro Ade text", "CW Moser text", "not text".
[[nodiscard]] std::string KindText(const std::vector<std::uint8_t>& bytes);
// "  0:01.234-0:03.456: ID 01, $2000-$20FF, 256 bytes, checksum good, Micro
// Ade text" (a paper tape's line instead of the time span, "--" for its ID).
[[nodiscard]] std::string RecordLine(TapeForm form, const Record& record);

}  // namespace vellmor::tape
