// SPDX-License-Identifier: MIT
#include "program_io.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "converter.h"
#include "io_failure.h"

namespace vellmor::cli {

// Prints the programs' messages and frames a run: a usage error, the help or the version is
// answered here, and otherwise the caller's work decides the exit status. Flushes go through one
// helper, which keeps the errno of the first failure on standard output in a file-wide variable.
// RunProgramFront's last flush reads it back, so a failure early in a run still ends in a message
// and a failing status.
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

namespace {

// Why standard output first failed: once a flush has failed, the stream
// only remembers that it did, and errno has long moved on.
int standardOutputError = 0;

void Flush(std::FILE* stream) {
  // Cleared first, so the value kept below cannot be left over from an unrelated earlier call.
  errno = 0;
  if (std::fflush(stream) != 0 && stream == stdout && standardOutputError == 0) {
    standardOutputError = errno;
  }
}

}  // namespace

void FlushNow(std::FILE* stream) { Flush(stream); }

bool FlushStandardOutput(const char* program) {
  Flush(stdout);
  // The stream's error flag is tested, not this flush's result: it stays set after an earlier
  // write or FlushNow failed.
  if (!std::ferror(stdout)) return true;
  ReportError(program, "standard output", DescribeIoError(standardOutputError, FileAction::Write));
  return false;
}

bool MakeOutputFolder(const char* program, const std::string& folder) {
  std::error_code error;
  // The return value is no use here: it is false for a folder that already exists, which is no
  // failure.
  std::filesystem::create_directories(folder, error);
  if (!error) return true;
  ReportError(program, folder, DescribeIoError(error.value(), FileAction::Create));
  return false;
}

int RunProgramFront(const ProgramStart& start, const std::function<int()>& work) {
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
  // Output that was lost overrides even a good status from `work`.
  return FlushStandardOutput(start.program) ? status : kSomeFailed;
}

}  // namespace vellmor::cli
