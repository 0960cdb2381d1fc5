// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace vellmor::cli {

// What every command-line program of Vellmor shares: how it speaks to the
// user and where its files go. `program` is the program's name as messages
// start with it.

// One line in one write. Not through fprintf: formatting would pull its
// large code into every run, which costs a short conversion more memory than
// the dump itself.
void PutLine(std::FILE* stream, std::string line);

// "PROGRAM: NAME: REASON" on standard error.
void ReportError(const char* program, const std::string& name, const std::string& reason);

// "PROGRAM: REASON" and the hint to --help, on standard error.
void ReportUsageError(const char* program, const std::string& reason);

// Flushes standard output; a failure is reported, with the reason of the
// first one (FlushNow's included). False when it failed.
[[nodiscard]] bool FlushStandardOutput(const char* program);

// Flushes a line that must be seen at once; a failure is reported at the
// end by FlushStandardOutput.
void FlushNow(std::FILE* stream);

// How every program starts: a usage error, --help and --version are answered
// here, anything else by `work`. Returns the exit status; output that cannot
// be flushed makes it a failure.
struct ProgramStart {
  const char* program;
  const std::string& usageError;
  bool showHelp;
  bool showVersion;
  std::string (*usageText)();
};
[[nodiscard]] int RunProgramFront(const ProgramStart& start, const std::function<int()>& work);

// Makes `folder` with its parents, as "mkdir -p" does; a failure is reported.
[[nodiscard]] bool MakeOutputFolder(const char* program, const std::string& folder);

}  // namespace vellmor::cli
