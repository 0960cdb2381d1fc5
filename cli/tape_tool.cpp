// SPDX-License-Identifier: MIT
#include "tape_tool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "any_tape.h"
#include "audio_encoder.h"
#include "cassette_format.h"
#include "converter.h"
#include "dump_names.h"
#include "hex_text.h"
#include "io_failure.h"
#include "live_commands.h"
#include "paper_tape.h"
#include "program_io.h"
#include "record_words.h"
#include "safe_output.h"
#include "tape_account.h"
#include "tape_file.h"
#include "tape_info.h"
#include "listing_writer.h"
#include "recording_time.h"
#include "sound_file.h"
#include "tape_options.h"
#include "tape_reading.h"
#include "tape_text.h"

#ifndef VELLMOR_VERSION
#error "VELLMOR_VERSION must be defined by the build"
#endif

namespace vellmor::cli {
namespace {

// The library's words for records and tapes, the page's too.
using tape::Counted;
using tape::ImageText;
using tape::KindText;
using tape::RecordLine;

constexpr const char* kProgram = "vellmor-tape";

// The length goes along with the pointer, so zero bytes in the data are kept; without it the
// string would end at the first $00.
std::string AsBytes(const std::vector<std::uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One run of the tool over its files.
class TapeTool {
 public:
  explicit TapeTool(const TapeOptions& options) : options_(options), reader_(kProgram, ReadOptions(options), options.quiet) {
    for (const std::string& file : options.files) inputs_.Add(IdentityOfPath(file));
  }

  int Run() {
    // Without its output folder the run ends here, before a tape is read.
    if (options_.directory && !MakeOutputFolder(kProgram, *options_.directory)) return kSomeFailed;
    bool allDone = true;
    if (options_.merge) {
      const std::optional<tape::Tape> tape = reader_.ReadMerged(options_.files, allDone);
      if (tape) {
        // Finds the position of the file the merged tape is named after, since written_ stores
        // positions: with files a, b, c and a tape named b, input_ becomes 1.
        input_ = static_cast<std::size_t>(
            std::find(options_.files.begin(), options_.files.end(), tape->file) - options_.files.begin());
      }
      // ReadMerged may have turned allDone false for a file it left out. The merged tape is still
      // worked on, but the status stays kSomeFailed.
      allDone = (tape && RunOn(*tape)) && allDone;
    } else {
      // The loop counts with the member itself, so Write, Wav and List know which file an output
      // belongs to.
      for (input_ = 0; input_ < options_.files.size(); ++input_) {
        const std::optional<tape::Tape> tape = reader_.Read(options_.files[input_]);
        // RunOn stands left of allDone because && would otherwise skip it: after one failed file
        // the next ones would not be processed at all.
        allDone = (tape && RunOn(*tape)) && allDone;
      }
    }
    // Outranks the other results: one dump without an address makes the status kUsageError even if
    // the other files went well.
    if (usageError_) return kUsageError;
    return allDone ? kAllConverted : kSomeFailed;
  }

 private:
  static tape::TapeReadOptions ReadOptions(const TapeOptions& options) {
    return TapeReadOptionsFor(options.useDamaged, options.channel);
  }

  // The marks are set before the command runs, because the command may write and the writers are
  // handed inputs_.
  bool RunOn(const tape::Tape& tape) {
    if (tape.form != tape::TapeForm::BinaryDump) MarkTapes(tape);
    switch (options_.command) {
      case TapeCommand::Info: return Info(tape);
      case TapeCommand::Dump: return Dump(tape);
      case TapeCommand::List: return List(tape);
      case TapeCommand::PaperTape: return PaperTape(tape);
      case TapeCommand::Wav:
      case TapeCommand::Play: return Wav(tape);
      case TapeCommand::None:
      // RunTapeTool handles Devices and Record before a TapeTool exists; should one of these three
      // get here, the file counts as failed.
      case TapeCommand::Devices:
      case TapeCommand::Record: break;
    }
    return false;
  }

  // What the file holds, on standard output; faults are part of the answer
  // and make the status 1.
  bool Info(const tape::Tape& tape) const {
    return tape::WriteInfo(tape, [](const std::string& line) { PutLine(stdout, line); });
  }

  // The memory image (a recording: each record) as binary dumps.
  bool Dump(const tape::Tape& tape) {
    const bool wholeTape = TellAccount(tape);
    if (tape.form == tape::TapeForm::Recording) return DumpRecords(tape) && wholeTape;
    if (tape.form == tape::TapeForm::PaperTape && !tape.image.HasAddress()) {
      ReportError(kProgram, tape.file, tape::NothingUsableReason(tape));
      return false;
    }
    const std::string target =
        OutputPathWithExtension(tape.file, ".bin", options_.directory);
    return Write(tape.file, AsBytes(tape.image.bytes), target, ImageText(tape.image)) &&
           wholeTape;
  }

  bool DumpRecords(const tape::Tape& tape) {
    return WriteRecords(tape, {".bin", "dumps"}, options_.directory,
                        [](const tape::Record& record) { return AsBytes(record.data); });
  }

  // Each record a recording gave (good ones, or with --damaged every one) as
  // a file of its own, made by `contents`: a lone record named as its
  // recording ("NAME.ptp", or --output), several "NAME-ID.ptp" each. Never
  // one file of several records: programs alike in ID and place would be
  // laid over each other in silence.
  struct RecordFiles {
    const char* extension;  // ".ptp"
    const char* what;       // "paper tapes"
  };
  bool WriteRecords(const tape::Tape& tape, const RecordFiles& files,
                    const std::optional<std::string>& directory,
                    const std::function<std::string(const tape::Record&)>& contents) {
    std::vector<const tape::Record*> chosen;
    std::vector<std::uint8_t> ids;
    for (const tape::Record& record : tape.records) {
      if (!tape::IsUsable(record, ReadOptions(options_).choice)) continue;
      chosen.push_back(&record);
      ids.push_back(record.id);
    }
    if (chosen.empty()) {
      ReportError(kProgram, tape.file, tape::NothingUsableReason(tape));
      return false;
    }
    std::vector<std::string> targets = RecordFileNames(tape.file, ids, directory, files.extension);
    if (options_.output) {
      if (chosen.size() > 1) {
        ReportError(kProgram, tape.file, Counted(chosen.size(), "record") + " give as many " +
                                             files.what + ": leave out --output for one file each");
        return false;
      }
      targets = {*options_.output};
    }
    bool allWritten = true;
    for (std::size_t index = 0; index < chosen.size(); ++index) {
      const tape::Record& record = *chosen[index];
      allWritten = Write(tape.file, contents(record), targets[index],
                         RecordLine(tape.form, record).substr(2)) &&
                   allWritten;
    }
    return allWritten;
  }

  // 6502 listings: a recording's records each, any other tape's image (and
  // a recording's, moved by --address) as one.
  bool List(const tape::Tape& tape) {
    std::vector<TapeListing> listings;
    bool wholeTape = true;
    const ListingTargets targets{options_.output, std::nullopt};
    if (tape.form == tape::TapeForm::Recording && !options_.address) {
      wholeTape = TellAccount(tape);
      try {
        listings = RecordListings(tape, ChosenRecords(tape, options_.useDamaged),
                                  options_.entries, targets);
      } catch (const std::invalid_argument& refusal) {
        ReportError(kProgram, tape.file, refusal.what());
        return false;
      }
      if (listings.empty()) {
        // Records read well yet empty are no unreadable tape: say which it is.
        const bool anyUsable = std::any_of(tape.records.begin(), tape.records.end(), [&](const tape::Record& r) {
          return tape::IsUsable(r, ReadOptions(options_).choice);
        });
        ReportError(kProgram, tape.file,
                    anyUsable ? "no record holds a byte: nothing to list" : tape::NothingUsableReason(tape));
        return false;
      }
    } else {
      const std::optional<tape::MemoryImage> image = PlacedImage(tape);
      if (!image) return false;
      wholeTape = TellAccount(tape);
      listings.push_back(ImageListing(tape, *image, options_.entries, targets));
    }
    return WriteListings(kProgram, tape.file, listings, inputs_,
                         {written_, input_, options_.files}, options_.quiet) && wholeTape;
  }

  bool PaperTape(const tape::Tape& tape) {
    if (tape.form == tape::TapeForm::Recording && !options_.address) {
      const bool wholeTape = TellAccount(tape);
      return WriteRecords(tape, {".ptp", "paper tapes"}, std::nullopt, [](const tape::Record& record) {
               return tape::PaperTapeText(tape::LayOutRecords({record}, tape::RecordChoice::DamagedToo),
                                          {record});
             }) &&
             wholeTape;
    }
    const std::optional<tape::MemoryImage> image = PlacedImage(tape);
    if (!image) return false;
    const bool wholeTape = TellAccount(tape);
    std::string text;
    try {
      // Damaged records used keep their damage where they lie as read.
      const bool asRead = options_.useDamaged && !options_.address;
      text = tape::PaperTapeText(*image, asRead ? tape.records : std::vector<tape::Record>{});
    } catch (const std::invalid_argument& refusal) {
      ReportError(kProgram, tape.file, refusal.what());
      return false;
    }
    const std::string target =
        options_.output ? *options_.output : OutputPathWithExtension(tape.file, ".ptp", {});
    return Write(tape.file, text, target, ImageText(*image)) && wholeTape;
  }

  // The tape's memory image at the address asked for; none (reported) when
  // the tape gave no image or a dump got no address.
  std::optional<tape::MemoryImage> PlacedImage(const tape::Tape& tape) {
    tape::PlacedImage placed = tape::PlaceImage(tape, options_.address);
    switch (placed.refusal) {
      case tape::PlacingRefusal::NothingUsable:
        (void)TellAccount(tape);
        ReportError(kProgram, tape.file, tape::NothingUsableReason(tape));
        break;
      case tape::PlacingRefusal::NoAddress:
        ReportError(kProgram, tape.file, "a binary dump has no address: give --address");
        usageError_ = true;
        break;
      case tape::PlacingRefusal::None: break;
    }
    return std::move(placed.image);
  }

  // A recording the KIM-1 loads: a recording's records each re-recorded as
  // they are, unless --id or --address makes its image one record; any
  // other tape's image as one record.
  bool Wav(const tape::Tape& tape) {
    std::vector<tape::Record> records;
    bool wholeTape = true;
    if (tape.form == tape::TapeForm::Recording && !options_.id && !options_.address) {
      wholeTape = TellAccount(tape);
      for (const tape::Record& record : tape.records) {
        if (tape::IsUsable(record, ReadOptions(options_).choice)) records.push_back(record);
      }
      if (records.empty()) {
        ReportError(kProgram, tape.file, tape::NothingUsableReason(tape));
        return false;
      }
    } else {
      const std::optional<tape::MemoryImage> image = PlacedImage(tape);
      if (!image) return false;
      wholeTape = TellAccount(tape);
      if (tape::RunsPastTop(*image->start, image->bytes.size())) {
        ReportError(kProgram, tape.file,
                    std::to_string(image->bytes.size()) + " bytes from " +
                        tape::AddressText(*image->start) + " run past $FFFF");
        return false;
      }
      records = tape::RecordsOfRuns(*image, options_.id.value_or(tape::kDefaultRecordId));
    }
    tape::EncoderSettings settings;
    settings.sampleRate = options_.sampleRate;
    settings.square = options_.square;
    // Each record at its own speed: the one asked for, else the one it was read at.
    const auto hypertapeOf = [&](const tape::Record& record) {
      if (options_.hypertape != 0) return options_.hypertape;
      return tape.form == tape::TapeForm::Recording ? record.sound.hypertape : 1;
    };
    if (options_.command == TapeCommand::Play) {
      // Played as one stream: at the speed asked for, else at normal speed.
      const int playSpeed = options_.hypertape != 0 ? options_.hypertape : 1;
      settings.speed = tape::SpeedOfHypertape(playSpeed);
      return PlayRecords(tape.file, records, settings, options_, tape::SpeedText(playSpeed)) && wholeTape;
    }
    const std::string target =
        options_.output ? *options_.output : OutputPathWithExtension(tape.file, ".wav", {});
    if (Claimed(tape.file, target)) return false;
    try {
      WriteThrough(target, inputs_, [&](OutputTextFile& file) {
        tape::WavWriter writer = tape::WavWriter::OnDescriptor(file.descriptor(), settings.sampleRate);
        for (const tape::Record& record : records) {
          settings.speed = tape::SpeedOfHypertape(hypertapeOf(record));
          tape::AudioEncoder encoder(settings, [&](const float* samples, std::size_t count) {
            writer.Write(samples, count);
          });
          encoder.EncodeAsRead(record);
        }
        writer.Close();
      });
    } catch (const IoFailure& failure) {
      ReportError(kProgram, target == "-" ? "standard output" : target, failure.what());
      return false;
    }
    written_.Add(target, input_);
    if (!options_.quiet) {
      for (const tape::Record& record : records) {
        PutLine(stderr, tape::RecordedLine(tape.file, record, tape::SpeedText(hypertapeOf(record)),
                                           settings.sampleRate, target));
      }
    }
    return wholeTape;
  }

  // The tape's account: its faults, and its notes unless --quiet.
  [[nodiscard]] bool TellAccount(const tape::Tape& tape) const {
    return ReportAccount(kProgram, tape, options_.quiet);
  }

  // The files of a recording or paper tape are tapes, their refusals say so.
  void MarkTapes(const tape::Tape& tape) {
    // A merged tape carries the name of just one file, so in that case the marks go by the list of
    // options instead.
    if (!options_.merge) {
      inputs_.MarkTape(IdentityOfPath(tape.file));
      return;
    }
    for (const std::string& file : options_.files) inputs_.MarkTape(IdentityOfPath(file));
  }

  // True (reported) when `target` was written earlier in this run.
  bool Claimed(const std::string& file, const std::string& target) const {
    // Gives the position of the input that wrote the target, which the refusal then names.
    const std::optional<std::size_t> earlier = written_.WrittenFor(target);
    if (earlier) {
      ReportError(kProgram, file, WrittenOutputs::Refusal(target, options_.files.at(*earlier)));
    }
    return earlier.has_value();
  }

  // The order is claim, write, record: a failed write leaves the target unclaimed, so a later file
  // may still use it.
  bool Write(const std::string& file, std::string_view bytes, const std::string& target,
             const std::string& what) {
    if (Claimed(file, target)) return false;
    try {
      WriteBytes(bytes, target, inputs_);
    } catch (const IoFailure& failure) {
      ReportError(kProgram, target == "-" ? "standard output" : target, failure.what());
      return false;
    }
    written_.Add(target, input_);
    if (!options_.quiet) {
      PutLine(stderr, file + ": " + what + " -> " + (target == "-" ? "standard output" : target));
    }
    return true;
  }

  // A reference: the options live in RunTapeTool and must outlast this object.
  const TapeOptions& options_;
  TapeReader reader_;
  // Identities of the files given, with the tapes among them marked; handed to every write made
  // here.
  ProtectedFiles inputs_;
  // Targets written so far, each with the position of its input; keeps two inputs from ending up
  // in the same output.
  WrittenOutputs written_;
  std::size_t input_ = 0;  // the number of the file being worked on
  bool usageError_ = false;
};

}  // namespace

int RunTapeTool(const std::vector<std::string>& arguments) {
  const TapeParseResult parsed = ParseTapeOptions(arguments);
  const auto& options = parsed.options;
  // The lambda borrows options from parsed, which lives until RunTapeTool returns.
  return RunProgramFront(
      {kProgram, parsed.usageError, options.showHelp, options.showVersion, &TapeUsageText},
      [&options] {
        if (options.command == TapeCommand::Devices) return ListSoundDevices();
        if (options.command == TapeCommand::Record) return RecordFromDevice(options);
        return TapeTool(options).Run();
      });
}

}  // namespace vellmor::cli
