// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace vellmor::cli {

enum ExitStatus : int { kAllConverted = 0, kSomeFailed = 1, kUsageError = 2 };

// The whole command: arguments (without the program name) in, exit status out.
// Texts go to standard output, information lines and errors to standard error.
[[nodiscard]] int RunConverter(const std::vector<std::string>& arguments);

}  // namespace vellmor::cli
