// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "sound_file.h"
#include "tape_file.h"

namespace vellmor::tape {

// Why a recording gave nothing: neither tone nor record in the sound.
inline constexpr const char* kNoRecordFound = "no KIM-1 record found";

// True when the file at `path` is a recording: a paper tape never is; a file
// that starts with a sound container's mark is (even a damaged one, so that
// its fault is reported as a sound file's); anything else only when
// libsndfile opens it as a format with a header, and never when it starts
// as a text dump or as MPEG audio (frames a dump may hold by chance). Throws
// IoFailure when the file cannot be read (a FIFO, a folder, ...).
[[nodiscard]] bool IsRecording(const std::string& path);

// Decodes one recording with the channel the options ask for.
[[nodiscard]] RecordingReading DecodeRecording(const std::string& path,
                                               const TapeReadOptions& options,
                                               const DecodeProgress& progress = {});

// One tape of the records of one or more recordings (several digitisations
// of one cassette): copies merged, a checksum that fails after merging a
// fault naming its doubtful bytes and their times, a copy made good by
// another a note. The image holds the chosen records laid into memory.
[[nodiscard]] Tape TapeFromRecordings(std::vector<RecordingReading> readings,
                                      const std::string& file, const TapeReadOptions& options);

// A tape in any form, told by content: a paper tape first, then a recording,
// else a binary dump. Throws IoFailure. `progress` sees a recording's
// decoding and may cancel it (the tape is then marked cancelled and empty).
[[nodiscard]] Tape ReadAnyTape(const std::string& path, const TapeReadOptions& options = {},
                               const DecodeProgress& progress = {});

// "[ID 01 $2000-$2FFF]": the name part of a record's information line.
[[nodiscard]] std::string RecordOriginText(const Record& record);

// "$2004 at 0:01.234, $2010 at 0:01.500" for the bytes a record doubts
// (at most `shown`, then "and N more"); "" when it doubts none.
[[nodiscard]] std::string DoubtsText(const Record& record, std::size_t shown = 8);

}  // namespace vellmor::tape
