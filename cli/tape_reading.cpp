// SPDX-License-Identifier: MIT
#include "tape_reading.h"

#include <utility>

#include "any_tape.h"
#include "io_failure.h"
#include "program_io.h"
#include "tape_account.h"
#include "tape_checking.h"

namespace vellmor::cli {

// Reading and checking share one try block, so an IoFailure from either is reported under this
// file's name and gives nullopt; other exceptions reach the caller.
std::optional<tape::Tape> TapeReader::Read(const std::string& file) const {
  try {
    return Checked(tape::ReadAnyTape(file, options_));
  } catch (const IoFailure& failure) {
    ReportError(program_, file, failure.what());
  }
  return std::nullopt;
}

// `allRead` is only ever lowered here, so the caller must set it to true first. It is separate
// from the result: a merged tape can come back while `allRead` is false.
std::optional<tape::Tape> TapeReader::ReadMerged(const std::vector<std::string>& files,
                                                 bool& allRead) const {
  tape::MergedTakes takes(options_, Telling());
  for (const std::string& file : files) {
    try {
      if (!tape::IsRecording(file)) {
        ReportError(program_, file, "Not a recording: --merge takes recordings only");
        allRead = false;
        continue;
      }
      // Add stands left of && so that it runs even once `allRead` is false. With a text file first
      // and a good recording second, the second is still added and `allRead` stays false.
      allRead = takes.Add(tape::DecodeRecording(file, options_)) && allRead;
    } catch (const IoFailure& failure) {
      ReportError(program_, file, failure.what());
      allRead = false;
    }
  }
  return takes.Merged();
}

std::optional<tape::Tape> TapeReader::Checked(tape::Tape tape) const {
  return tape::CheckedTape(std::move(tape), Telling());
}

tape::TapeTelling TapeReader::Telling() const { return StandardErrorTelling(program_, quiet_); }

tape::TapeTelling StandardErrorTelling(const char* program, bool quiet) {
  return {program, quiet, [](const std::string& line) { PutLine(stderr, line); }};
}

bool ReportAccount(const char* program, const tape::Tape& tape, bool quiet) {
  return tape::TellAccount(tape, StandardErrorTelling(program, quiet));
}

tape::TapeReadOptions TapeReadOptionsFor(bool useDamaged,
                                         const std::optional<tape::Channel>& channel) {
  tape::TapeReadOptions read;
  read.choice = useDamaged ? tape::RecordChoice::DamagedToo : tape::RecordChoice::GoodOnly;
  read.channel = channel.value_or(tape::Channel::Mix);
  // An explicit "mix" and no --channel both give Channel::Mix; only this flag tells them apart.
  read.channelChosen = channel.has_value();
  return read;
}

}  // namespace vellmor::cli
