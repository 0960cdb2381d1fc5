// SPDX-License-Identifier: MIT
#include "converter.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "any_tape.h"
#include "conversion_state.h"
#include "converter_plan.h"
#include "io_failure.h"
#include "options.h"
#include "program_io.h"
#include "safe_output.h"
#include "tape_file.h"
#include "listing_writer.h"
#include "tape_reading.h"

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
    if (options_.merge) {
      allDone = ConvertMerged();
    } else {
      for (input_ = 0; input_ < options_.dumps.size(); ++input_) {
        allDone = ConvertOne(options_.dumps[input_]) && allDone;
      }
    }
    ReleaseLeftovers();
    return allDone ? kAllConverted : kSomeFailed;
  }

 private:
  bool ConvertMerged() {
    bool allRead = true;
    const std::optional<tape::Tape> tape = Reader().ReadMerged(options_.dumps, allRead);
    if (!tape) return false;
    for (const std::string& file : options_.dumps) inputs_.MarkTape(IdentityOfPath(file));
    input_ = static_cast<std::size_t>(
        std::find(options_.dumps.begin(), options_.dumps.end(), tape->file) - options_.dumps.begin());
    return ConvertRecording(*tape, tape->file) && allRead;
  }

  bool ConvertOne(const std::string& dump) {
    ReleaseLeftovers();
    const std::string shownName = dump == "-" ? kStandardInputName : dump;
    std::optional<tape::Tape> tape = Read(dump, shownName);
    if (!tape) return false;
    if (tape->form != tape::TapeForm::BinaryDump && dump != "-") {
      inputs_.MarkTape(IdentityOfPath(dump));
    }
    if (tape->form == tape::TapeForm::Recording) return ConvertRecording(*tape, dump);
    // Once the buffer holds the bytes, their memory goes back before the
    // text, which needs about as much, is made.
    const auto releaseImage = [&tape] { std::vector<std::uint8_t>().swap(tape->image.bytes); };
    return Carry(tape::PlanConversion(*tape, dump, shownName, PlanOptions()), *tape, dump,
                 releaseImage);
  }

  bool ConvertRecording(const tape::Tape& tape, const std::string& dump) {
    return Carry(tape::PlanConversion(tape, dump, tape.file, PlanOptions()), tape, dump);
  }

  [[nodiscard]] tape::ConverterOptions PlanOptions() const {
    tape::ConverterOptions plan;
    plan.program = kProgram;
    plan.choice = ReadOptions().choice;
    plan.infoOnly = options_.infoOnly;
    plan.quiet = options_.quiet;
    plan.listing = options_.listing;
    plan.output = options_.output;
    plan.directory = options_.directory;
    return plan;
  }

  // Takes the plan's steps in order; true when none failed and the tape is
  // whole.
  bool Carry(const tape::ConverterPlan& plan, const tape::Tape& tape, const std::string& dump,
             const std::function<void()>& afterLoad = {}) {
    bool allDone = true;
    for (const tape::ConverterStep& step : plan.steps) {
      switch (step.kind) {
        case tape::ConverterStep::Kind::Say:
          PutLine(step.toStandardOutput ? stdout : stderr, step.line);
          break;
        case tape::ConverterStep::Kind::Refuse:
          ReportError(step.name, step.line);
          allDone = false;
          break;
        case tape::ConverterStep::Kind::WriteText:
          LoadText(step);
          if (afterLoad) afterLoad();
          allDone = Write(step.target, step.name) && allDone;
          break;
        case tape::ConverterStep::Kind::ListImage:
          allDone = ListImage(tape, dump) && allDone;
          break;
        case tape::ConverterStep::Kind::ListRecords:
          allDone = ListRecords(tape, step) && allDone;
          break;
      }
    }
    return allDone && plan.whole;
  }

  // --listing: the records that are no text as listings (NAME-ID.s), beside
  // the texts of the others.
  bool ListRecords(const tape::Tape& tape, const tape::ConverterStep& step) {
    const std::vector<TapeListing> listings = RecordListings(
        tape, step.programs, {}, {options_.output, options_.directory, step.loneAsTape});
    return WriteListings(kProgram, tape.file, listings, inputs_,
                         {written_, input_, options_.dumps}, options_.quiet);
  }

  // --listing: a tape that is no text as a listing.
  bool ListImage(const tape::Tape& tape, const std::string& dump) {
    ListingTargets targets{options_.output, options_.directory};
    if (!targets.output && dump == "-") targets.output = "-";
    TapeListing listing = ImageListing(tape, tape.image, {}, targets);
    if (dump == "-") listing.request.sourceName = "listing.s";  // standard input has no name
    return WriteListings(kProgram, tape.file, {listing}, inputs_,
                         {written_, input_, options_.dumps}, options_.quiet);
  }

  // Loads the bytes whose text a step writes, as a dump of them would load.
  void LoadText(const tape::ConverterStep& step) {
    ReleaseLeftovers();
    // A record or an image is never larger than memory: the load cannot refuse it.
    (void)state_.LoadJuniorBytes(step.name, {}, step.bytes);
  }

  // Writes the loaded text for `input`; never over a text this run wrote.
  bool Write(const std::string& target, const std::string& input) {
    // Looked at once for all the checks before the write.
    const PathStatus status = target == "-" ? PathStatus{} : StatusOfPath(target);
    if (const std::optional<std::size_t> earlier = written_.WrittenFor(IdentityOf(status))) {
      const std::string& earlierDump = options_.dumps.at(*earlier);
      ReportError(input, WrittenOutputs::Refusal(
                             target, earlierDump == "-" ? kStandardInputName : earlierDump));
      return false;
    }
    std::optional<FileIdentity> written;
    try {
      written = WriteText(state_, target, options_.lineEnding, inputs_, status);
    } catch (const IoFailure& failure) {
      ReportError(target == "-" ? "standard output" : target, failure.what());
      return false;
    }
    written_.Add(written, input_);
    return true;
  }

  std::optional<tape::Tape> Read(const std::string& dump, const std::string& shownName) const {
    if (dump != "-") return Reader().Read(dump);
    try {
      InputFile input = InputFile::StandardInput();
      tape::Tape tape = tape::ReadTape(input, shownName, ReadOptions());
      if (tape.refusal.empty()) return tape;
      ReportError(shownName, tape.refusal);
    } catch (const IoFailure& failure) {
      ReportError(shownName, failure.what());
    }
    return std::nullopt;
  }

  [[nodiscard]] tape::TapeReadOptions ReadOptions() const {
    return TapeReadOptionsFor(options_.useDamaged, options_.channel);
  }

  [[nodiscard]] TapeReader Reader() const { return TapeReader(kProgram, ReadOptions(), options_.quiet); }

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
  WrittenOutputs written_;
  std::size_t input_ = 0;  // the number of the dump being converted
  ConversionState state_;
};

}  // namespace

int RunConverter(const std::vector<std::string>& arguments) {
  const ParseResult parsed = ParseOptions(arguments);
  const auto& options = parsed.options;
  return RunProgramFront(
      {kProgram, parsed.usageError, options.showHelp, options.showVersion, &UsageText},
      [&options] { return Batch(options).Run(); });
}

}  // namespace vellmor::cli
