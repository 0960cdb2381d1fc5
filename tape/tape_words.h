// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

#include "record.h"
#include "tape_file.h"

// The words every front (the command line, the window) uses for what a tape
// holds and what went wrong with it, so that they say the same thing.
namespace vellmor::tape {

// Why a recording gave nothing: neither tone nor record in the sound.
inline constexpr const char* kNoRecordFound = "no KIM-1 record found";
// The fault of a record the sound stopped inside.
inline constexpr const char* kRecordIncomplete = "record incomplete";
// Added to the fault of a damaged record the user asked to use.
inline constexpr const char* kUsedAnyway = " (data used anyway)";

// "paper tape", "recording", "binary dump".
[[nodiscard]] std::string FormText(TapeForm form);

// "1 byte", "3 records".
[[nodiscard]] std::string Counted(std::size_t count, const std::string& word);

// " after repairing 2 bytes" for a record the checksum put right, else "".
[[nodiscard]] std::string RepairCount(const Record& record);

// "$2000-$2FFF", "$2000" for an empty record, and for a record that runs
// past $FFFF (never read as a range that wraps) "$FFF0 (27 bytes)".
[[nodiscard]] std::string RecordRange(const Record& record);

// "ID 01 $2000-$2FFF" (a paper tape's record: "$2000-$2FFF"); a record that
// runs past $FFFF is named by its address and size: "ID 01 $FFF0 (27 bytes)".
[[nodiscard]] std::string RecordName(const Record& record);

// "[ID 01 $2000-$2FFF]": the name part of a record's information line.
[[nodiscard]] std::string RecordOriginText(const Record& record);

// "$2004 at 0:01.234, $2010 at 0:01.500" for the bytes a record doubts
// (at most `shown`, then "and N more"); "" when it doubts none.
[[nodiscard]] std::string DoubtsText(const Record& record, std::size_t shown = 8);

// A fault or a note as one line: "FILE: WHERE: WHAT", FILE being the
// fault's own file or else the tape's.
[[nodiscard]] std::string FaultLine(const Tape& tape, const Fault& fault);

// Why nothing of a recording or paper tape could be used: the first record
// that failed ("checksum error in record ID 01 $2000-$2FFF (3 doubtful
// bytes)", "the recording ends inside record ID 01 at 0:34.013"), else a
// record's fault that left it out ("ID 01 $FFF0 (27 bytes): record runs past
// $FFFF at 0:00.210"), else "no KIM-1 record found" (a recording) or "No
// record on the tape could be read" (a paper tape).
[[nodiscard]] std::string NothingUsableReason(const Tape& tape);

}  // namespace vellmor::tape
