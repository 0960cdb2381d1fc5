// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory_image.h"
#include "record.h"

namespace vellmor::tape {

// The fault of a record whose checksum failed.
inline constexpr const char* kChecksumError = "checksum error";
// The faults of a line whose record could not be read.
inline constexpr const char* kNotAHexDigit = "not a hex digit";
inline constexpr const char* kLineTooShort = "line shorter than its count";

// The monitor punches 24 data bytes per record.
inline constexpr std::size_t kPaperTapeRecordSize = 24;

// A paper tape is known by its content, never by its name: the first
// character that is not a line end, NUL, XOFF, space or TAB is ";", followed
// by the six hex digits of a record's count and address.
[[nodiscard]] bool LooksLikePaperTape(std::string_view bytes);

struct PaperTapeReading {
  // The data records in the order read; a record whose checksum failed is
  // kept with checksumGood false. Lines that could not be read are faults only.
  std::vector<Record> records;
  std::vector<Fault> faults;  // in the order met, each naming its line
  bool lastRecordRead = false;
};

// True when a reading is a paper tape's: a record whose checksum held. Text
// that only starts like one (a dump whose first line is ";" and six hex
// digits) gives none; nor does a first line of ";" and ten zeros, which
// reads as a last record and proves nothing.
[[nodiscard]] bool ReadsAsPaperTape(const PaperTapeReading& reading);

// Reads MOS paper-tape text. `file` goes into each record's origin. Whatever
// stands before a ";" is ignored; characters after a record's checksum are a
// fault, and so are records after the last record (two tapes joined), which
// are read all the same.
[[nodiscard]] PaperTapeReading ReadPaperTape(std::string_view text, const std::string& file);

// The paper tape of an image, as the monitor punches it: before each record
// CR LF and six NULs, 24 bytes per record, upper-case hex, and a last record
// that counts the others. Gaps get no records, so loading the tape leaves
// them as they were. An image without an address must be empty. Throws
// std::invalid_argument when the image would run past $FFFF.
// The `damaged` records (those whose checksum failed, used all the same)
// keep their damage: each line over one is off by as much as its checksum
// as read was, so the loader finds it again instead of taking it as good.
[[nodiscard]] std::string PaperTapeText(const MemoryImage& image,
                                        const std::vector<Record>& damaged = {});

}  // namespace vellmor::tape
