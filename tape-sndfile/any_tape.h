// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "sound_file.h"
#include "tape_assembly.h"
#include "tape_file.h"
#include "tape_words.h"

namespace vellmor::tape {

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

// A tape in any form, told by content: a paper tape first (one that reads
// as one), then a recording, else a binary dump. Throws IoFailure.
// `progress` sees a recording's decoding and may cancel it (the tape is
// then marked cancelled and empty).
[[nodiscard]] Tape ReadAnyTape(const std::string& path, const TapeReadOptions& options = {},
                               const DecodeProgress& progress = {});

}  // namespace vellmor::tape
