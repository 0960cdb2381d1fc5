// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellmor::testing {

struct ProgramRun {
  std::vector<std::string> arguments;  // arguments[0] is the program's path
  std::string standardInput;
  std::optional<std::string> workingFolder;
  bool asUnprivilegedUser = false;  // for refusals that root would not meet
  // A shell snippet run before the program (e.g. "ulimit -f 1"), through bash.
  std::optional<std::string> prelude;
};

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// Runs a program to its end and collects what it wrote.
[[nodiscard]] ProgramResult RunProgram(const ProgramRun& run);

}  // namespace vellmor::testing
