// SPDX-License-Identifier: MIT
#include "converter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include "any_tape.h"
#include "conversion_state.h"
#include "dump_names.h"
#include "io_failure.h"
#include "options.h"
#include "program_io.h"
#include "safe_output.h"
#include "tape_file.h"
#include "tape_listing.h"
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
      for (const std::string& dump : options_.dumps) allDone = ConvertOne(dump) && allDone;
    }
    ReleaseLeftovers();
    return allDone ? kAllConverted : kSomeFailed;
  }

 private:
  bool ConvertMerged() {
    bool allRead = true;
    const std::optional<tape::Tape> tape = Reader().ReadMerged(options_.dumps, allRead);
    if (!tape) return false;
    return ConvertRecording(*tape, options_.dumps.front()) && allRead;
  }

  bool ConvertOne(const std::string& dump) {
    ReleaseLeftovers();
    const std::string shownName = dump == "-" ? kStandardInputName : dump;
    const std::optional<tape::Tape> tape = Read(dump, shownName);
    if (!tape) return false;
    if (tape->form == tape::TapeForm::Recording) return ConvertRecording(*tape, dump);
    if (!Load(*tape, shownName)) return false;
    Inform(state_.TapeInfoLine());
    for (const tape::Gap& gap : tape->image.gaps) {
      Inform("Gap " + tape::RangeText(gap.first, gap.last) + " never loaded, read as $00");
    }
    const bool wholeTape = ReportFaults(*tape);
    if (options_.infoOnly) return wholeTape;
    if (state_.LoadedKind() == TapeKind::NotText) {
      if (options_.listing) return ListImage(*tape, dump) && wholeTape;
      ReportError(shownName, "Not a text file");
      return false;
    }
    return Write(OutputFor(dump)) && wholeTape;
  }

  // Each record of a recording is a dump of its own: every one is reported,
  // every text record written. A lone text record is named as its
  // recording's text would be; several are "NAME-ID.asm" each.
  bool ConvertRecording(const tape::Tape& tape, const std::string& dump) {
    for (const tape::Fault& note : tape.notes) Inform(tape.file + ": " + note.where + ": " + note.what);
    const bool wholeTape = ReportFaults(tape);
    std::vector<const tape::Record*> texts;
    std::vector<const tape::Record*> programs;
    for (const tape::Record& record : tape.records) {
      LoadRecord(tape.file, record);
      Inform(state_.TapeInfoLine());
      if (!Usable(record)) continue;
      (state_.LoadedKind() != TapeKind::NotText ? texts : programs).push_back(&record);
    }
    if (options_.infoOnly) return wholeTape;
    if (options_.listing && !programs.empty()) {
      return ListRecords(tape, dump, texts, programs) && wholeTape;
    }
    const bool anyUsable = std::any_of(tape.records.begin(), tape.records.end(),
                                       [this](const tape::Record& r) { return Usable(r); });
    if (texts.empty()) {
      ReportError(tape.file, anyUsable ? "Not a text file" : tape::kNoRecordRead);
      return false;
    }
    if (texts.size() > 1 && options_.output) {
      ReportError(tape.file, std::to_string(texts.size()) +
                                 " text records: --output takes one; use --directory");
      return false;
    }
    std::vector<std::string> targets{OutputFor(dump)};
    if (texts.size() > 1) {
      std::vector<std::uint8_t> ids;
      for (const tape::Record* record : texts) ids.push_back(record->id);
      targets = RecordDumpNames(dump, ids, options_.directory, ".asm");
    }
    bool allWritten = true;
    for (std::size_t index = 0; index < texts.size(); ++index) {
      LoadRecord(tape.file, *texts[index]);
      allWritten = Write(targets[index]) && allWritten;
    }
    return allWritten && wholeTape;
  }

  // --listing: the text records as texts, the others as listings
  // (NAME-ID.s), all in the one run.
  bool ListRecords(const tape::Tape& tape, const std::string& dump,
                   const std::vector<const tape::Record*>& texts,
                   const std::vector<const tape::Record*>& programs) {
    if (options_.output && texts.size() + programs.size() > 1) {
      ReportError(tape.file, std::to_string(texts.size() + programs.size()) +
                                 " records: --output takes one; use --directory");
      return false;
    }
    bool allWritten = true;
    if (!texts.empty()) {
      std::vector<std::string> targets{OutputFor(dump)};
      std::vector<std::uint8_t> ids;
      for (const tape::Record* record : texts) ids.push_back(record->id);
      if (texts.size() > 1) targets = RecordDumpNames(dump, ids, options_.directory, ".asm");
      for (std::size_t index = 0; index < texts.size(); ++index) {
        LoadRecord(tape.file, *texts[index]);
        allWritten = Write(targets[index]) && allWritten;
      }
    }
    const std::vector<TapeListing> listings =
        RecordListings(tape, programs, {}, {options_.output, options_.directory});
    return WriteListings(kProgram, tape.file, listings, inputs_, options_.quiet) && allWritten;
  }

  // --listing: a tape that is no text as a listing; a binary dump has no
  // address to list it at.
  bool ListImage(const tape::Tape& tape, const std::string& dump) {
    if (!tape.image.HasAddress()) {
      ReportError(tape.file, "Not a text file; a binary dump has no address for a listing "
                             "(vellmor-tape list --address HHHH)");
      return false;
    }
    ListingTargets targets{options_.output, options_.directory};
    if (!targets.output && dump == "-") targets.output = "-";
    TapeListing listing = ImageListing(tape, tape.image, {}, targets);
    if (dump == "-") listing.request.sourceName = "listing.s";  // standard input has no name
    return WriteListings(kProgram, tape.file, {listing}, inputs_, options_.quiet);
  }

  [[nodiscard]] bool Usable(const tape::Record& record) const {
    return record.checksumGood || (options_.useDamaged && record.complete);
  }

  void LoadRecord(const std::string& file, const tape::Record& record) {
    ReleaseLeftovers();
    // A record is never larger than memory: the load cannot refuse it.
    (void)state_.LoadJuniorBytes(
        file, tape::RecordOriginText(record),
        std::string_view(reinterpret_cast<const char*>(record.data.data()), record.data.size()));
  }

  bool Write(const std::string& target) {
    try {
      WriteText(state_, target, options_.lineEnding, inputs_);
    } catch (const IoFailure& failure) {
      ReportError(target == "-" ? "standard output" : target, failure.what());
      return false;
    }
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

  // Loads a dump's or paper tape's image into the state; false (reported)
  // when a paper tape gave none.
  bool Load(const tape::Tape& tape, const std::string& shownName) {
    if (tape.form == tape::TapeForm::PaperTape && !tape.image.HasAddress()) {
      ReportFaults(tape);
      ReportError(shownName, tape::kNoRecordRead);
      return false;
    }
    // The size was checked as the file was read: the load cannot refuse it.
    const std::vector<std::uint8_t>& bytes = tape.image.bytes;
    (void)state_.LoadJuniorBytes(
        shownName, tape::OriginText(tape.image),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
  }

  [[nodiscard]] tape::TapeReadOptions ReadOptions() const {
    tape::TapeReadOptions read;
    read.choice = options_.useDamaged ? tape::RecordChoice::DamagedToo : tape::RecordChoice::GoodOnly;
    read.channel = options_.channel.value_or(tape::Channel::Mix);
    read.channelChosen = options_.channel.has_value();
    return read;
  }

  [[nodiscard]] TapeReader Reader() const { return TapeReader(kProgram, ReadOptions()); }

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
  const auto& options = parsed.options;
  return RunProgramFront(
      {kProgram, parsed.usageError, options.showHelp, options.showVersion, &UsageText},
      [&options] { return Batch(options).Run(); });
}

}  // namespace vellmor::cli
