#include "converter.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "conversion_state.h"
#include "io_failure.h"
#include "options.h"
#include "safe_output.h"
#include "tape_file.h"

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
    state_.KeptControls = options.controls;
  }

  int Run() {
    if (!MakeDirectory()) return kSomeFailed;
    bool allDone = true;
    for (const std::string& dump : options_.dumps) allDone = ConvertOne(dump) && allDone;
    ReleaseLeftovers();
    return allDone ? kAllConverted : kSomeFailed;
  }

 private:
  // The folder --directory names, with its parents, as "mkdir -p" makes it.
  bool MakeDirectory() const {
    if (!options_.directory) return true;
    std::error_code error;
    std::filesystem::create_directories(*options_.directory, error);
    if (!error) return true;
    ReportError(*options_.directory, DescribeIoError(error.value(), FileAction::Create));
    return false;
  }

  bool ConvertOne(const std::string& dump) {
    ReleaseLeftovers();
    const bool fromStandardInput = dump == "-";
    const std::string shownName = fromStandardInput ? kStandardInputName : dump;
    tape::Tape tape;
    try {
      tape = ReadDump(dump, shownName);
    } catch (const IoFailure& failure) {
      ReportError(shownName, failure.what());
      return false;
    }
    if (!tape.refusal.empty()) {
      ReportError(shownName, tape.refusal);
      return false;
    }
    if (tape.form == tape::TapeForm::PaperTape && !tape.image.HasAddress()) {
      ReportFaults(tape);
      ReportError(shownName, "No record on the tape could be read");
      return false;
    }

    const std::vector<std::uint8_t>& bytes = tape.image.bytes;
    (void)state_.LoadJuniorBytes(
        shownName, tape::OriginText(tape.image),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Inform(state_.TapeInfoLine());
    for (const tape::Gap& gap : tape.image.gaps) {
      Inform("Gap " + tape::RangeText(gap.first, gap.last) + " never loaded, read as $00");
    }
    const bool wholeTape = ReportFaults(tape);
    if (options_.infoOnly) return wholeTape;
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
    return wholeTape;
  }

  tape::Tape ReadDump(const std::string& dump, const std::string& shownName) const {
    const tape::TapeReadOptions read{options_.useDamaged ? tape::RecordChoice::DamagedToo
                                                         : tape::RecordChoice::GoodOnly};
    if (dump != "-") return tape::ReadTape(dump, read);
    InputFile input = InputFile::StandardInput();
    return tape::ReadTape(input, shownName, read);
  }

  // Every fault is an error line; true when there were none.
  static bool ReportFaults(const tape::Tape& tape) {
    for (const tape::Fault& fault : tape.faults) {
      ReportError(tape.file, fault.where + ": " + fault.what);
    }
    return tape.faults.empty();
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
