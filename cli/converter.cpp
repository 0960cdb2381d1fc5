// SPDX-License-Identifier: MIT
#include "converter.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include "conversion_state.h"
#include "io_failure.h"
#include "options.h"
#include "program_io.h"
#include "safe_output.h"
#include "tape_file.h"

#ifndef VELLMOR_VERSION
#error "VELLMOR_VERSION must be defined by the build"
#endif

namespace vellmor::cli {
namespace {

constexpr const char* kProgram = "vellmor-convert";
constexpr const char* kStandardInputName = "(standard input)";

void ReportError(const std::string& name, const std::string& reason) {
  cli::ReportError(kProgram, name, reason);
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
    if (options_.directory && !MakeOutputFolder(kProgram, *options_.directory)) return kSomeFailed;
    bool allDone = true;
    for (const std::string& dump : options_.dumps) allDone = ConvertOne(dump) && allDone;
    ReleaseLeftovers();
    return allDone ? kAllConverted : kSomeFailed;
  }

 private:
  bool ConvertOne(const std::string& dump) {
    ReleaseLeftovers();
    const std::string shownName = dump == "-" ? kStandardInputName : dump;
    const std::optional<tape::Tape> tape = Load(dump, shownName);
    if (!tape) return false;
    Inform(state_.TapeInfoLine());
    for (const tape::Gap& gap : tape->image.gaps) {
      Inform("Gap " + tape::RangeText(gap.first, gap.last) + " never loaded, read as $00");
    }
    const bool wholeTape = ReportFaults(*tape);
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

  // Reads the dump or tape and loads its bytes into the state; a failure is
  // reported and gives nothing.
  std::optional<tape::Tape> Load(const std::string& dump, const std::string& shownName) {
    tape::Tape tape;
    try {
      tape = ReadDump(dump, shownName);
    } catch (const IoFailure& failure) {
      ReportError(shownName, failure.what());
      return std::nullopt;
    }
    if (!tape.refusal.empty()) {
      ReportError(shownName, tape.refusal);
      return std::nullopt;
    }
    if (tape.form == tape::TapeForm::PaperTape && !tape.image.HasAddress()) {
      ReportFaults(tape);
      ReportError(shownName, tape::kNoRecordRead);
      return std::nullopt;
    }
    // The size was checked as the file was read: the load cannot refuse it.
    const std::vector<std::uint8_t>& bytes = tape.image.bytes;
    (void)state_.LoadJuniorBytes(
        shownName, tape::OriginText(tape.image),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return tape;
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

}  // namespace

int RunConverter(const std::vector<std::string>& arguments) {
  const ParseResult parsed = ParseOptions(arguments);
  if (!parsed.usageError.empty()) {
    ReportUsageError(kProgram, parsed.usageError);
    return kUsageError;
  }
  const Options& options = parsed.options;
  if (options.showHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return FlushStandardOutput(kProgram) ? kAllConverted : kSomeFailed;
  }
  if (options.showVersion) {
    std::printf("%s %s\n", kProgram, VELLMOR_VERSION);
    return FlushStandardOutput(kProgram) ? kAllConverted : kSomeFailed;
  }
  const int status = Batch(options).Run();
  return FlushStandardOutput(kProgram) ? status : kSomeFailed;
}

}  // namespace vellmor::cli
