// SPDX-License-Identifier: MIT
#include "tape_reading.h"

#include "any_tape.h"
#include "io_failure.h"
#include "program_io.h"

namespace vellmor::cli {

std::optional<tape::Tape> TapeReader::Read(const std::string& file) const {
  try {
    return Checked(tape::ReadAnyTape(file, options_));
  } catch (const IoFailure& failure) {
    ReportError(program_, file, failure.what());
  }
  return std::nullopt;
}

std::optional<tape::Tape> TapeReader::ReadMerged(const std::vector<std::string>& files,
                                                 bool& allRead) const {
  std::vector<tape::RecordingReading> readings;
  for (const std::string& file : files) {
    try {
      if (!tape::IsRecording(file)) {
        ReportError(program_, file, "Not a recording: --merge takes recordings only");
        allRead = false;
        continue;
      }
      readings.push_back(tape::DecodeRecording(file, options_));
    } catch (const IoFailure& failure) {
      ReportError(program_, file, failure.what());
      allRead = false;
    }
  }
  if (readings.empty()) return std::nullopt;
  return Checked(tape::TapeFromRecordings(std::move(readings), files.front(), options_));
}

std::optional<tape::Tape> TapeReader::Checked(tape::Tape tape) const {
  if (!tape.refusal.empty()) {
    ReportError(program_, tape.file, tape.refusal);
    return std::nullopt;
  }
  if (tape.form == tape::TapeForm::Recording && tape.records.empty()) {
    for (const tape::Fault& fault : tape.faults) {
      ReportError(program_, tape.file, fault.where + ": " + fault.what);
    }
    ReportError(program_, tape.file, tape::kNoRecordFound);
    return std::nullopt;
  }
  return tape;
}

}  // namespace vellmor::cli
