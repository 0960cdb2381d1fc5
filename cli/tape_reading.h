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
  // after the first. A file that is no recording, or cannot be read, is
  // reported and left out; `allRead` then turns false.
  [[nodiscard]] std::optional<tape::Tape> ReadMerged(const std::vector<std::string>& files,
                                                     bool& allRead) const;

 private:
  [[nodiscard]] std::optional<tape::Tape> Checked(tape::Tape tape) const;

  const char* program_;
  tape::TapeReadOptions options_;
};

}  // namespace vellmor::cli
