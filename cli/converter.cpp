// SPDX-License-Identifier: MIT
#include "converter.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "conversion_state.h"
#include "io_failure.h"
#include "options.h"
#include "safe_output.h"

#ifndef VELLMOR_VERSION
#error "VELLMOR_VERSION must be defined by the build"
#endif

namespace vellmor::cli {
namespace {

constexpr const char* kProgram = "vellmor-convert";
constexpr const char* kStandardInputName = "(standard input)";

// One line in one write. Not through fprintf: formatting would pull its
// large code into every run, which costs a short conversion more memory than
// the dump itself.
void PutLine(std::FILE* stream, std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
}

void ReportError(const std::string& name, const std::string& reason) {
  PutLine(stderr, std::string(kProgram) + ": " + name + ": " + reason);
}

// One batch: one conversion state, reused dump after dump.
class Batch {
 public:
  explicit Batch(const Options& options) : options_(options) {
    for (const std::string& dump : options.dumps) {
      inputs_.Add(dump == "-" ? IdentityOfDescriptor(STDIN_FILENO) : IdentityOfPath(dump));
    }
  }

  int Run() {
    bool allDone = true;
    for (const std::string& dump : options_.dumps) allDone = ConvertOne(dump) && allDone;
    ReleaseLeftovers();
    return allDone ? kAllConverted : kSomeFailed;
  }

 private:
  bool ConvertOne(const std::string& dump) {
    ReleaseLeftovers();
    const bool fromStandardInput = dump == "-";
    const std::string shownName = fromStandardInput ? kStandardInputName : dump;
    try {
      if (fromStandardInput) {
        state_.OpenStandardInput(shownName);
      } else {
        state_.OpenJuniorFile(dump);
      }
      if (state_.LoadJuniorFile() == LoadOutcome::TooLarge) {
        ReportError(shownName, "larger than 65536 bytes");
        return false;
      }
    } catch (const IoFailure& failure) {
      ReportError(shownName, failure.what());
      return false;
    }

    Inform(state_.TapeInfoLine());
    if (options_.infoOnly) return true;
    if (state_.LoadedKind() == TapeKind::NotText) {
      ReportError(shownName, "Not a text file");
      return false;
    }

    const std::string target = OutputFor(dump);
    try {
      WriteText(state_, target, options_.lineEnding, inputs_);
    } catch (const IoFailure& failure) {
      ReportError(target == "-" ? "standard output" : target, failure.what());
      return false;
    }
    return true;
  }

  std::string OutputFor(const std::string& dump) const {
    if (options_.output) return *options_.output;
    if (dump == "-") return "-";
    return DefaultOutputPath(dump, options_.directory);
  }

  void Inform(const std::string& line) const {
    if (options_.quiet) return;
    PutLine(options_.infoOnly ? stdout : stderr, line);
  }

  // A failed dump may leave a file open; its failure was already reported.
  // Each failing close still releases its file, so two files need at most
  // three rounds.
  void ReleaseLeftovers() {
    for (int round = 0; round < 3; ++round) {
      try {
        state_.Init();
        return;
      } catch (const IoFailure&) {
      }
    }
  }

  const Options& options_;
  ProtectedFiles inputs_;
  ConversionState state_;
};

bool FlushStandardOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  ReportError("standard output", DescribeIoError(errno, FileAction::Write));
  return false;
}

}  // namespace

int RunConverter(const std::vector<std::string>& arguments) {
  const ParseResult parsed = ParseOptions(arguments);
  if (!parsed.usageError.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 parsed.usageError.c_str(), kProgram);
    return kUsageError;
  }
  const Options& options = parsed.options;
  if (options.showHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return FlushStandardOutput() ? kAllConverted : kSomeFailed;
  }
  if (options.showVersion) {
    std::printf("%s %s\n", kProgram, VELLMOR_VERSION);
    return FlushStandardOutput() ? kAllConverted : kSomeFailed;
  }
  const int status = Batch(options).Run();
  return FlushStandardOutput() ? status : kSomeFailed;
}

}  // namespace vellmor::cli
