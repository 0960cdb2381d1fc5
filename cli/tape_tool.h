// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace vellmor::cli {

// vellmor-tape: arguments (without the program name) in, exit status out
// (the converter's: 0 all done, 1 some failed, 2 usage error).
[[nodiscard]] int RunTapeTool(const std::vector<std::string>& arguments);

}  // namespace vellmor::cli
