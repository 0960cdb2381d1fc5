// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include "converter.h"

// Passes the arguments, without the program name, to RunConverter, whose result becomes the exit
// status.
int main(int argc, char** argv) {
  return vellmor::cli::RunConverter(std::vector<std::string>(argv + 1, argv + argc));
}
