// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record.h"

namespace vellmor::cli {

// How vellmor-tape speaks of records, the same for a file it reads and a
// cassette it listens to.

// "paper tape", "recording", "binary dump".
[[nodiscard]] std::string FormText(tape::TapeForm form);
// "1 byte", "3 records".
[[nodiscard]] std::string Counted(std::size_t count, const std::string& word);
// "Micro Ade text", "CW Moser text", "not text".
[[nodiscard]] std::string KindText(const std::vector<std::uint8_t>& bytes);
// " after repairing 2 bytes" for a record the checksum put right, else "".
[[nodiscard]] std::string RepairCount(const tape::Record& record);
// "  0:01.234-0:03.456: ID 01, $2000-$20FF, 256 bytes, checksum good, Micro
// Ade text" (a paper tape's line instead of the time span, "--" for its ID).
[[nodiscard]] std::string RecordLine(tape::TapeForm form, const tape::Record& record);

}  // namespace vellmor::cli
