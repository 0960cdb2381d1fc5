// SPDX-License-Identifier: MIT
#include "program_io.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "converter.h"
#include "io_failure.h"

namespace vellmor::cli {

// Gives a command-line program its messages, its output folder and its exit status.
// RunProgramFront answers a usage error, help or version itself, otherwise runs the work, and
// flushes standard output last. Errors go to standard error through PutLine, which takes its line
// by value so it can append the newline before the single write.
void PutLine(std::FILE* stream, std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
}

void ReportError(const char* program, const std::string& name, const std::string& reason) {
  PutLine(stderr, std::string(program) + ": " + name + ": " + reason);
}

void ReportUsageError(const char* program, const std::string& reason) {
  PutLine(stderr, std::string(program) + ": " + reason);
  PutLine(stderr, std::string("Try '") + program + " --help' for more information.");
}

bool FlushStandardOutput(const char* program) {
  // ferror remembers an earlier failed write that a successful flush would not show.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  ReportError(program, "standard output", DescribeIoError(errno, FileAction::Write));
  return false;
}

bool MakeOutputFolder(const char* program, const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The error code decides, since create_directories also returns false for a folder that already
  // exists.
  if (!error) return true;
  ReportError(program, folder, DescribeIoError(error.value(), FileAction::Create));
  return false;
}

int RunProgramFront(const ProgramStart& start, const std::function<int()>& work) {
  // Tested first, so a usage error wins over --help.
  if (!start.usageError.empty()) {
    ReportUsageError(start.program, start.usageError);
    return kUsageError;
  }
  int status = kAllConverted;
  if (start.showHelp) {
    std::fputs(start.usageText().c_str(), stdout);
  } else if (start.showVersion) {
    std::printf("%s %s\n", start.program, VELLMOR_VERSION);
  } else {
    status = work();
  }
  // A failed flush replaces even a successful status, as the output is then incomplete.
  return FlushStandardOutput(start.program) ? status : kSomeFailed;
}

}  // namespace vellmor::cli
