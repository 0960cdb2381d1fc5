// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tape_file.h"

namespace vellmor::cli {

// Reads tapes in any form for a command-line program and reports, as
// "PROGRAM: NAME: REASON", each file that gives nothing: one it cannot read,
// one too large for its form, a recording without a record.
class TapeReader {
 public:
  TapeReader(const char* program, tape::TapeReadOptions options)
      : program_(program), options_(options) {}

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

  const char* program_;
  tape::TapeReadOptions options_;
};

// Every fault of the tape as an error line "PROGRAM: FILE: WHERE: WHAT";
// true when there were none.
bool ReportTapeFaults(const char* program, const tape::Tape& tape);

// The options every program reads tapes with: --damaged and --channel.
[[nodiscard]] tape::TapeReadOptions TapeReadOptionsFor(bool useDamaged,
                                                       const std::optional<tape::Channel>& channel);

}  // namespace vellmor::cli
