// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include "tape_tool.h"

// Hands the arguments after the program name to RunTapeTool, whose result is the exit status.
int main(int argc, char** argv) {
  return vellmor::cli::RunTapeTool(std::vector<std::string>(argv + 1, argv + argc));
}
