// SPDX-License-Identifier: MIT
#include "converter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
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
    if (!Load(*tape, shownName)) return false;
    Inform(state_.TapeInfoLine());
    for (const tape::Gap& gap : tape->image.gaps) {
      Inform("Gap " + tape::RangeText(gap.first, gap.last) + " never loaded, read as $00");
    }
    InformTextEnd(tape->image.bytes, tape->image.start.value_or(0));
    const bool wholeTape = TellAccount(*tape);
    if (options_.infoOnly) return wholeTape;
    if (state_.LoadedKind() == TapeKind::NotText) {
      if (options_.listing) return ListImage(*tape, dump) && wholeTape;
      ReportError(shownName, NotTextReason(dump));
      return false;
    }
    if (!options_.useDamaged) {
      const std::string hole = HoleInText(*tape);
      if (!hole.empty()) {
        ReportError(shownName, "the text would have a hole (" + hole +
                                   "): no text written; --damaged writes it as read");
        return false;
      }
    }
    // The buffer holds the bytes now: their memory goes back before the
    // text, which needs about as much, is made.
    std::vector<std::uint8_t>().swap(tape->image.bytes);
    return Write(OutputFor(dump), shownName) && wholeTape;
  }

  // Where the text would take bytes the tape did not give; "" when nowhere.
  [[nodiscard]] std::string HoleInText(const tape::Tape& tape) const {
    if (tape.form != tape::TapeForm::PaperTape || !tape.image.HasAddress()) return {};
    const std::vector<std::uint8_t>& bytes = tape.image.bytes;
    std::optional<std::size_t> end;
    if (state_.LoadedKind() == TapeKind::MicroAde) end = MicroAdeTextEnd(bytes.data(), bytes.size());
    const std::uint32_t last = *tape.image.start + static_cast<std::uint32_t>(end.value_or(bytes.size() - 1));
    return tape::HoleInText(tape, last, end.has_value());
  }

  // A Micro Ade text ends at its first "@": data after it is not converted,
  // which the user should know.
  void InformTextEnd(const std::vector<std::uint8_t>& bytes, std::uint16_t start) const {
    if (state_.LoadedKind() != TapeKind::MicroAde || options_.infoOnly) return;
    const std::optional<std::size_t> end = MicroAdeTextEnd(bytes.data(), bytes.size());
    if (!end || *end + 1 >= bytes.size()) return;
    const std::size_t after = bytes.size() - *end - 1;
    Inform("text ends at " + tape::AddressText(static_cast<std::uint16_t>(start + *end)) + "; " +
           Grouped(after) + (after == 1 ? " byte" : " bytes") + " after it " +
           (after == 1 ? "was" : "were") + " not converted");
  }

  // "1,024"
  static std::string Grouped(std::size_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
  }

  // A file named as a sound file but holding neither sound nor a text dump.
  static std::string NotTextReason(const std::string& dump) {
    static const std::array<const char*, 9> kSoundExtensions = {
        ".wav", ".wave", ".aif", ".aiff", ".flac", ".ogg", ".au", ".snd", ".caf"};
    std::string extension = std::filesystem::path(dump).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    const bool soundName = std::find(kSoundExtensions.begin(), kSoundExtensions.end(), extension) !=
                           kSoundExtensions.end();
    return soundName ? "neither a recording nor a dump Vellmor knows" : "Not a text file";
  }

  // Each record of a recording is a dump of its own: every one is reported,
  // every text record written. A lone text record is named as its
  // recording's text would be; several are "NAME-ID.asm" each.
  bool ConvertRecording(const tape::Tape& tape, const std::string& dump) {
    const bool wholeTape = TellAccount(tape);
    std::vector<const tape::Record*> texts;
    std::vector<const tape::Record*> programs;
    for (const tape::Record& record : tape.records) {
      LoadRecord(tape.file, record);
      Inform(state_.TapeInfoLine());
      InformTextEnd(record.data, record.address);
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
      ReportError(tape.file, anyUsable ? "Not a text file" : tape::NothingUsableReason(tape));
      return false;
    }
    if (texts.size() > 1 && options_.output) {
      ReportError(tape.file, std::to_string(texts.size()) +
                                 " text records: --output takes one; use --directory");
      return false;
    }
    return WriteTexts(tape, dump, texts) && wholeTape;
  }

  // Text records each as a text: a lone one named as its recording's text
  // would be (or --output), several "NAME-ID.asm" each.
  bool WriteTexts(const tape::Tape& tape, const std::string& dump,
                  const std::vector<const tape::Record*>& texts) {
    std::vector<std::uint8_t> ids;
    for (const tape::Record* record : texts) ids.push_back(record->id);
    std::vector<std::string> targets = RecordFileNames(dump, ids, options_.directory, ".asm");
    if (texts.size() == 1) targets = {OutputFor(dump)};
    bool allWritten = true;
    for (std::size_t index = 0; index < texts.size(); ++index) {
      LoadRecord(tape.file, *texts[index]);
      allWritten = Write(targets[index], tape.file) && allWritten;
    }
    return allWritten;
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
    const bool allWritten = WriteTexts(tape, dump, texts);
    const std::vector<TapeListing> listings =
        RecordListings(tape, programs, {}, {options_.output, options_.directory, texts.empty()});
    return WriteListings(kProgram, tape.file, listings, inputs_,
                         {written_, input_, options_.dumps}, options_.quiet) && allWritten;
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
    return WriteListings(kProgram, tape.file, {listing}, inputs_,
                         {written_, input_, options_.dumps}, options_.quiet);
  }

  [[nodiscard]] bool Usable(const tape::Record& record) const {
    return tape::IsUsable(record, ReadOptions().choice);
  }

  void LoadRecord(const std::string& file, const tape::Record& record) {
    ReleaseLeftovers();
    // A record is never larger than memory: the load cannot refuse it.
    (void)state_.LoadJuniorBytes(
        file, tape::RecordOriginText(record),
        std::string_view(reinterpret_cast<const char*>(record.data.data()), record.data.size()));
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

  // Loads a dump's or paper tape's image into the state; false (reported)
  // when a paper tape gave none.
  bool Load(const tape::Tape& tape, const std::string& shownName) {
    if (tape.form == tape::TapeForm::PaperTape && !tape.image.HasAddress()) {
      (void)TellAccount(tape);
      ReportError(shownName, tape::NothingUsableReason(tape));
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
    return TapeReadOptionsFor(options_.useDamaged, options_.channel);
  }

  [[nodiscard]] TapeReader Reader() const { return TapeReader(kProgram, ReadOptions(), options_.quiet); }

  // The tape's account: its faults, and its notes unless --quiet.
  [[nodiscard]] bool TellAccount(const tape::Tape& tape) const {
    return ReportAccount(kProgram, tape, options_.quiet);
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
