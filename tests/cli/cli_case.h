// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vellmor::testing {

using Files = std::vector<std::pair<std::string, std::string>>;
using ExpectedFiles = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One run of a command-line program in a fresh folder: its arguments, what
// it must answer and which files must (or must not, nullopt) be there after.
struct CliCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string standardOutput;
  std::string standardError;
  ExpectedFiles expectedFiles = {};
  Files files = {};  // written before the run, besides the suite's own
  std::string standardInput = {};
};

inline void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

// Runs `program` on the case in a fresh folder holding `common` and the
// case's files, checks its answer and files, then that `common` is intact.
void CheckCliCase(const std::string& program, const CliCase& c, const Files& common);

}  // namespace vellmor::testing
