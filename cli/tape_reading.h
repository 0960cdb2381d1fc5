// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tape_checking.h"
#include "tape_file.h"

namespace vellmor::cli {

// Reads tapes in any form for a command-line program and reports, as
// "PROGRAM: NAME: REASON", each file that gives nothing: one it cannot read,
// one too large for its form, a recording without a record.
class TapeReader {
 public:
  // `quiet`: the accounts of files that gave nothing leave out their notes.
  TapeReader(const char* program, tape::TapeReadOptions options, bool quiet)
      : program_(program), options_(options), quiet_(quiet) {}

  // One file, as its content says.
  [[nodiscard]] std::optional<tape::Tape> Read(const std::string& file) const;

  // All the files as recordings of one tape, their copies merged, named
  // after the first file that gave a record. Each file is checked on its
  // own: one that is no recording, cannot be read or holds no record is
  // reported and left out; `allRead` then turns false.
  [[nodiscard]] std::optional<tape::Tape> ReadMerged(const std::vector<std::string>& files,
                                                     bool& allRead) const;

 private:
  [[nodiscard]] std::optional<tape::Tape> Checked(tape::Tape tape) const;
  [[nodiscard]] tape::TapeTelling Telling() const;

  const char* program_;
  tape::TapeReadOptions options_;
  bool quiet_;
};

// Lines on standard error, faults as "PROGRAM: ...".
[[nodiscard]] tape::TapeTelling StandardErrorTelling(const char* program, bool quiet);

// The tape's account on standard error as every program tells it: a fault
// as "PROGRAM: FILE: WHERE: WHAT", a note as "FILE: WHERE: WHAT" (left out
// when `quiet`); true when the tape is whole (tape::IsWhole).
bool ReportAccount(const char* program, const tape::Tape& tape, bool quiet);

// The options every program reads tapes with: --damaged and --channel.
[[nodiscard]] tape::TapeReadOptions TapeReadOptionsFor(bool useDamaged,
                                                       const std::optional<tape::Channel>& channel);

}  // namespace vellmor::cli
