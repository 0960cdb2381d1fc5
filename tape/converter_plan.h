// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tape_file.h"
#include "tape_text.h"

// What vellmor-convert makes of a tape once it is read: the lines it tells,
// the texts it writes under which names, and what it refuses. The rules sit
// here, away from files and arguments, so that every front (the command
// line, a web page holding the bytes in memory) gives the same texts and
// says the same words.
namespace vellmor::tape {

struct ConverterOptions {
  std::string program = "vellmor-convert";  // fault lines start "PROGRAM: "
  RecordChoice choice = RecordChoice::GoodOnly;  // --damaged: DamagedToo
  bool infoOnly = false;                         // --info
  bool quiet = false;                            // --quiet
  bool listing = false;                          // --listing
  std::optional<std::string> output;             // --output FILE ("-": standard output)
  std::optional<std::string> directory;          // --directory DIR
};

// One step of a conversion; the front takes them in order.
struct ConverterStep {
  enum class Kind {
    Say,          // print `line` (on standard output when `toStandardOutput`)
    Refuse,       // "PROGRAM: NAME: REASON": `name`, `line` the reason; the run fails
    WriteText,    // the text of `bytes` to `target`; a failure names `name`
    ListImage,    // the tape's memory image as a listing
    ListRecords,  // `programs` as listings, NAME-ID.s unless `loneAsTape`
  };
  Kind kind = Kind::Say;
  std::string line;
  bool toStandardOutput = false;
  std::string name;
  std::string target;
  std::string_view bytes;  // into the tape's image or a record: the tape must outlive it
  std::vector<const Record*> programs;
  bool loneAsTape = true;
};

struct ConverterPlan {
  std::vector<ConverterStep> steps;
  // Faults in the tape's account make the run fail even when every step
  // succeeds.
  bool whole = true;
};

// The plan for one tape read from `input` (the argument as given, "-" for
// standard input), named `shownName` in messages about it.
[[nodiscard]] ConverterPlan PlanConversion(const Tape& tape, const std::string& input,
                                           const std::string& shownName,
                                           const ConverterOptions& options);

// The text a WriteText step writes.
[[nodiscard]] std::string ConvertedText(std::string_view bytes, LineEnding ending,
                                        ControlCodes controls);

}  // namespace vellmor::tape
