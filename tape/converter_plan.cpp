// SPDX-License-Identifier: MIT
#include "converter_plan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>

#include "memory_image.h"
#include "output_names.h"
#include "tape_account.h"
#include "tape_assembly.h"
#include "tape_words.h"

namespace vellmor::tape {
namespace {

// Decides what converting a tape will do and returns it as an ordered list of steps, carrying out
// none of them; ConvertedText separately turns a dump's bytes into text. Planner takes a recording
// record by record and any other form as one memory image. Both paths report first, stop there
// when only information is wanted, and otherwise add steps that write, list or refuse. A step for
// listing records holds pointers into the tape, so the tape must outlive the plan.
std::string_view BytesOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// "1,024"
std::string Grouped(std::size_t count) {
  std::string digits = std::to_string(count);
  // Works from the right so that the positions still to come do not shift: "1234567" becomes
  // "1234,567", then "1,234,567". Three digits or fewer stay as they are.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// A file named as a sound file but holding neither sound nor a text dump.
std::string NotTextReason(const std::string& input) {
  static const std::array<const char*, 9> kSoundExtensions = {
      ".wav", ".wave", ".aif", ".aiff", ".flac", ".ogg", ".au", ".snd", ".caf"};
  std::string extension = std::filesystem::path(input).extension().string();
  // Lower case first, so that "TAPE.WAV" matches too. The character is taken as unsigned because
  // tolower is undefined for negative values other than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  const bool soundName = std::find(kSoundExtensions.begin(), kSoundExtensions.end(), extension) !=
                         kSoundExtensions.end();
  return soundName ? "neither a recording nor a dump Vellmor knows" : "Not a text file";
}

// Builds the plan of one tape; each rule of the converter is one member.
class Planner {
 public:
  // Keeps references to all four arguments, so they must live as long as the planner does.
  Planner(const Tape& tape, const std::string& input, const std::string& shownName,
          const ConverterOptions& options)
      : tape_(tape), input_(input), shownName_(shownName), options_(options) {}

  ConverterPlan Plan() {
    if (tape_.form == TapeForm::Recording) {
      PlanRecording();
    } else {
      PlanImage();
    }
    // A member is not moved on return by itself. The move leaves plan_ emptied, so a planner gives
    // its plan once.
    return std::move(plan_);
  }

 private:
  // A dump or a paper tape: one text of its memory image.
  void PlanImage() {
    // Without an address this paper tape has no image to describe, so the account and the refusal
    // are all the plan holds, even when only information is wanted.
    if (tape_.form == TapeForm::PaperTape && !tape_.image.HasAddress()) {
      TellAccount();
      Refuse(shownName_, NothingUsableReason(tape_));
      return;
    }
    const std::string_view bytes = BytesOf(tape_.image.bytes);
    const TapeKind kind = KindOf(bytes);
    Inform(InfoLine(shownName_, OriginText(tape_.image), kind, bytes));
    for (const Gap& gap : tape_.image.gaps) {
      Inform("Gap " + RangeText(gap.first, gap.last) + " never loaded, read as $00");
    }
    // A dump without an address counts from 0, so the end reported for it is an offset into the
    // dump.
    InformTextEnd(kind, bytes, tape_.image.start.value_or(0));
    TellAccount();
    if (options_.infoOnly) return;
    if (kind == TapeKind::NotText) {
      if (!options_.listing) {
        Refuse(shownName_, NotTextReason(input_));
      } else if (!tape_.image.HasAddress()) {
        Refuse(tape_.file, "Not a text file; a binary dump has no address for a listing "
                           "(vellmor-tape list --address HHHH)");
      } else {
        ConverterStep step;
        step.kind = ConverterStep::Kind::ListImage;
        plan_.steps.push_back(std::move(step));
      }
      return;
    }
    // Only DamagedToo lets a text with a hole through; with any other choice a hole means that no
    // text is written at all.
    if (options_.choice != RecordChoice::DamagedToo) {
      const std::string hole = HoleInImageText(kind);
      if (!hole.empty()) {
        Refuse(shownName_, "the text would have a hole (" + hole +
                               "): no text written; --damaged writes it as read");
        return;
      }
    }
    WriteText(OutputFor(input_), shownName_, bytes);
  }

  // Each record of a recording is a dump of its own: every one is reported,
  // every text record written. A lone text record is named as its
  // recording's text would be; several are "NAME-ID.asm" each.
  void PlanRecording() {
    TellAccount();
    std::vector<const Record*> texts;
    std::vector<const Record*> programs;
    for (const Record& record : tape_.records) {
      const std::string_view bytes = BytesOf(record.data);
      const TapeKind kind = KindOf(bytes);
      Inform(InfoLine(tape_.file, RecordOriginText(record), kind, bytes));
      InformTextEnd(kind, bytes, record.address);
      // A record the choice rules out has already been reported above, but is neither written nor
      // listed.
      if (!IsUsable(record, options_.choice)) continue;
      (kind != TapeKind::NotText ? texts : programs).push_back(&record);
    }
    if (options_.infoOnly) return;
    if (options_.listing && !programs.empty()) {
      // Texts and programs count together here, since a listing run puts out both: one text and
      // one program already make two, too many for a single --output.
      if (options_.output && texts.size() + programs.size() > 1) {
        Refuse(tape_.file, std::to_string(texts.size() + programs.size()) +
                               " records: --output takes one; use --directory");
        return;
      }
      WriteTexts(texts);
      ConverterStep step;
      step.kind = ConverterStep::Kind::ListRecords;
      step.programs = programs;
      step.loneAsTape = texts.empty();
      plan_.steps.push_back(std::move(step));
      return;
    }
    // With no texts, a usable record can only be a program that no listing was asked for, hence
    // "Not a text file"; otherwise the refusal says why nothing was usable.
    const bool anyUsable =
        std::any_of(tape_.records.begin(), tape_.records.end(),
                    [this](const Record& r) { return IsUsable(r, options_.choice); });
    if (texts.empty()) {
      Refuse(tape_.file, anyUsable ? "Not a text file" : NothingUsableReason(tape_));
      return;
    }
    if (texts.size() > 1 && options_.output) {
      Refuse(tape_.file,
             std::to_string(texts.size()) + " text records: --output takes one; use --directory");
      return;
    }
    WriteTexts(texts);
  }

  // Text records each as a text: a lone one named as its recording's text
  // would be (or --output), several "NAME-ID.asm" each.
  void WriteTexts(const std::vector<const Record*>& texts) {
    std::vector<std::uint8_t> ids;
    for (const Record* record : texts) ids.push_back(record->id);
    std::vector<std::string> targets = RecordFileNames(input_, ids, options_.directory, ".asm");
    // Only a lone text takes --output. Both callers have refused --output with several texts
    // before they get here, so it is not silently ignored.
    if (texts.size() == 1) targets = {OutputFor(input_)};
    for (std::size_t index = 0; index < texts.size(); ++index) {
      WriteText(targets[index], tape_.file, BytesOf(texts[index]->data));
    }
  }

  // Where the text would take bytes the tape did not give; "" when nowhere.
  [[nodiscard]] std::string HoleInImageText(TapeKind kind) const {
    if (tape_.form != TapeForm::PaperTape || !tape_.image.HasAddress()) return {};
    const std::vector<std::uint8_t>& bytes = tape_.image.bytes;
    std::optional<std::size_t> end;
    if (kind == TapeKind::MicroAde) end = MicroAdeTextEnd(bytes.data(), bytes.size());
    // The last address the text needs: up to its "@" when a Micro Ade end is found, else up to the
    // last byte of the image. Starting at $2000 with the "@" at offset $1FF, that is $21FF. The
    // sum is made in 32 bits, so it does not wrap at the top of memory.
    const std::uint32_t last =
        *tape_.image.start + static_cast<std::uint32_t>(end.value_or(bytes.size() - 1));
    return HoleInText(tape_, last, end.has_value());
  }

  // A Micro Ade text ends at its first "@": data after it is not converted,
  // which the user should know.
  void InformTextEnd(TapeKind kind, std::string_view bytes, std::uint16_t start) {
    if (kind != TapeKind::MicroAde || options_.infoOnly) return;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::optional<std::size_t> end = MicroAdeTextEnd(data, bytes.size());
    // Nothing to tell when there is no "@" or it is the very last byte. In 100 bytes with the "@"
    // at offset 89, 100 - 89 - 1 = 10 bytes are left over.
    if (!end || *end + 1 >= bytes.size()) return;
    const std::size_t after = bytes.size() - *end - 1;
    Inform("text ends at " + AddressText(static_cast<std::uint16_t>(start + *end)) + "; " +
           Grouped(after) + (after == 1 ? " byte" : " bytes") + " after it " +
           (after == 1 ? "was" : "were") + " not converted");
  }

  static TapeKind KindOf(std::string_view bytes) {
    return DetectTapeKind(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  // "Tape file = NAME [ORIGIN], Size =N is ...", as the window says it too.
  static std::string InfoLine(const std::string& file, const std::string& origin, TapeKind kind,
                              std::string_view bytes) {
    const std::string name = NamePart(file);
    return TapeInfoLine(kind, origin.empty() ? name : name + " " + origin,
                        static_cast<std::int32_t>(bytes.size()));
  }

  // An explicit --output wins over everything; after that, "-" as input gives "-" as output, and
  // only other names get a default path, in the chosen directory if there is one.
  [[nodiscard]] std::string OutputFor(const std::string& input) const {
    if (options_.output) return *options_.output;
    if (input == "-") return "-";
    return DefaultOutputPath(input, options_.directory);
  }

  // The tape's account: its faults, and its notes unless --quiet.
  void TellAccount() {
    AccountVoice voice;
    voice.faultPrefix = options_.program + ": ";
    voice.notes = !options_.quiet;
    WriteAccount(tape_, voice, [this](const std::string& line) { Say(line, false); });
    plan_.whole = IsWhole(tape_);
  }

  // These lines go to standard output only when they are the result asked for; beside a conversion
  // they stay out of it. --quiet drops them in both cases.
  void Inform(const std::string& line) {
    if (!options_.quiet) Say(line, options_.infoOnly);
  }

  void Say(const std::string& line, bool toStandardOutput) {
    ConverterStep step;
    step.line = line;
    step.toStandardOutput = toStandardOutput;
    plan_.steps.push_back(std::move(step));
  }

  // Adds a step and nothing more: the planning goes on unless the caller returns after it, as each
  // one here does.
  void Refuse(const std::string& name, const std::string& reason) {
    ConverterStep step;
    step.kind = ConverterStep::Kind::Refuse;
    step.name = name;
    step.line = reason;
    plan_.steps.push_back(std::move(step));
  }

  void WriteText(const std::string& target, const std::string& name, std::string_view bytes) {
    ConverterStep step;
    step.kind = ConverterStep::Kind::WriteText;
    step.target = target;
    step.name = name;
    step.bytes = bytes;
    plan_.steps.push_back(std::move(step));
  }

  const Tape& tape_;
  const std::string& input_;
  const std::string& shownName_;
  const ConverterOptions& options_;
  ConverterPlan plan_;
};

}  // namespace

ConverterPlan PlanConversion(const Tape& tape, const std::string& input,
                             const std::string& shownName, const ConverterOptions& options) {
  return Planner(tape, input, shownName, options).Plan();
}

std::string ConvertedText(std::string_view bytes, LineEnding ending, ControlCodes controls) {
  // The text routines read a whole buffer, zero past the dump's end.
  const auto buffer = std::make_unique<TapeBuffer>();
  buffer->fill(0);
  // Bytes beyond the buffer's size are dropped, and the size given to the text routines is the
  // count actually copied.
  const std::size_t count = std::min(bytes.size(), buffer->size());
  std::memcpy(buffer->data(), bytes.data(), count);
  const auto size = static_cast<std::int32_t>(count);
  // The kind is detected again, this time from the whole zero-filled buffer. Whatever is not Micro
  // Ade is read as CW Moser, a dump that is no text included, so callers should pass only bytes
  // already found to be text.
  return DetectTapeKind(*buffer) == TapeKind::MicroAde
             ? MicroAdeText(*buffer, size, ending, controls)
             : CWMoserText(*buffer, size, ending, controls);
}

}  // namespace vellmor::tape
