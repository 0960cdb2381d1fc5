// SPDX-License-Identifier: MIT
#include "tape_reading.h"

#include "any_tape.h"
#include "io_failure.h"
#include "program_io.h"
#include "tape_account.h"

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
      tape::RecordingReading reading = tape::DecodeRecording(file, options_);
      if (reading.records.empty()) {
        // Reported as a tape of its own: its faults and why it gave nothing.
        (void)Checked(tape::TapeFromRecordings({reading}, file, options_));
        allRead = false;
        continue;
      }
      readings.push_back(std::move(reading));
    } catch (const IoFailure& failure) {
      ReportError(program_, file, failure.what());
      allRead = false;
    }
  }
  if (readings.empty()) return std::nullopt;
  const std::string first = readings.front().file;
  return Checked(tape::TapeFromRecordings(std::move(readings), first, options_));
}

std::optional<tape::Tape> TapeReader::Checked(tape::Tape tape) const {
  if (!tape.refusal.empty()) {
    ReportError(program_, tape.file, tape.refusal);
    return std::nullopt;
  }
  if (tape.form == tape::TapeForm::Recording && tape.records.empty()) {
    (void)ReportAccount(program_, tape, quiet_);
    ReportError(program_, tape.file, tape::NothingUsableReason(tape));
    return std::nullopt;
  }
  return tape;
}

bool ReportAccount(const char* program, const tape::Tape& tape, bool quiet) {
  tape::AccountVoice voice;
  voice.faultPrefix = std::string(program) + ": ";
  voice.notes = !quiet;
  tape::WriteAccount(tape, voice, [](const std::string& line) { PutLine(stderr, line); });
  return tape::IsWhole(tape);
}

tape::TapeReadOptions TapeReadOptionsFor(bool useDamaged,
                                         const std::optional<tape::Channel>& channel) {
  tape::TapeReadOptions read;
  read.choice = useDamaged ? tape::RecordChoice::DamagedToo : tape::RecordChoice::GoodOnly;
  read.channel = channel.value_or(tape::Channel::Mix);
  read.channelChosen = channel.has_value();
  return read;
}

}  // namespace vellmor::cli
