// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record.h"
#include "tape_words.h"

namespace vellmor::cli {

// How vellmor-tape speaks of records, the same for a file it reads and a
// cassette it listens to.

// The words the library has for every front (tape_words.h).
using tape::Counted;
using tape::FormText;
using tape::RepairCount;

// "Micro Ade text", "CW Moser text", "not text".
[[nodiscard]] std::string KindText(const std::vector<std::uint8_t>& bytes);
// "  0:01.234-0:03.456: ID 01, $2000-$20FF, 256 bytes, checksum good, Micro
// Ade text" (a paper tape's line instead of the time span, "--" for its ID).
[[nodiscard]] std::string RecordLine(tape::TapeForm form, const tape::Record& record);

}  // namespace vellmor::cli
