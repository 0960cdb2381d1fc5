// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output_text_file.h"
#include "record.h"
#include "tape_text.h"

namespace vellmor::cli {

struct Options {
  std::vector<std::string> dumps;          // "-" is standard input
  std::optional<std::string> output;       // "-" is standard output
  std::optional<std::string> directory;
  bool infoOnly = false;
  bool quiet = false;
  bool useDamaged = false;  // --damaged: records whose checksum failed are converted too
  bool merge = false;       // --merge: every DUMP is a recording of the same tape
  bool listing = false;     // --listing: a tape that is no text becomes a 6502 listing
  std::optional<tape::Channel> channel;  // --channel; none: mix, else the channel that reads
  ControlCodes controls = ControlCodes::DropAll;
  LineEnding lineEnding = LineEnding::CrLf;
  bool showHelp = false;
  bool showVersion = false;
};

// Either the options or the reason the command line is unusable.
struct ParseResult {
  Options options;
  std::string usageError;  // empty when the command line is fine
};

[[nodiscard]] ParseResult ParseOptions(const std::vector<std::string>& arguments);

[[nodiscard]] std::string UsageText();

}  // namespace vellmor::cli
