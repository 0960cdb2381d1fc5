// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "cassette_format.h"
#include "memory_image.h"
#include "record.h"
#include "tape_account.h"
#include "tape_file.h"

// What `vellmor-tape info` says of a tape, and what `record` says of each
// record the moment it ends: the same lines for the command line and the
// page, which tells a live capture's account as `info` tells its saved WAV.
namespace vellmor::tape {

// "$2000-$20FF, 256 bytes, Micro Ade text": a memory image in a line.
[[nodiscard]] std::string ImageText(const MemoryImage& image);

// Every line of `info` for `tape`: its heading, each record with its sound,
// repairs and doubts, the image, its gaps and the account. True when the
// tape is whole (IsWhole).
bool WriteInfo(const Tape& tape, const AccountLines& out);

// A record read live, as `record` lists it: its line and its doubts; a
// record that fits no memory as the fault the capture's account will hold.
void WriteRecordRead(const Record& record, const AccountLines& out);
// The speed of Hypertape N (1 for normal speed).
[[nodiscard]] TapeSpeed SpeedOfHypertape(int hypertape);
// "normal speed", "Hypertape 6x": the speed a tape is recorded or played at.
[[nodiscard]] std::string SpeedText(int hypertape);
// "FILE: ID 01 $0200-$052B, 812 bytes, CW Moser text, Hypertape 6x, 44100
// Hz -> TARGET": a record written to a WAV or played to a device.
[[nodiscard]] std::string RecordedLine(const std::string& file, const Record& record,
                                       const std::string& speedText, int sampleRate,
                                       const std::string& target);

// "FILE: 0:14.5 recorded, 1 record": a capture once it has stopped.
[[nodiscard]] std::string CaptureSummary(const std::string& file, double seconds, std::size_t records);

// The recording dialog's list of records, the page's too: its column titles
// (Time, ID, Range, Size, Kind, Checksum, Doubtful bytes), and a record's
// cells under them.
[[nodiscard]] std::vector<std::string> CaptureColumnTitles();
[[nodiscard]] std::vector<std::string> CaptureColumns(const Record& record);

// A fault met live: "  fault: WHERE: WHAT".
[[nodiscard]] std::string LiveFaultLine(const Fault& fault);

}  // namespace vellmor::tape
