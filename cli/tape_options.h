// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record.h"

namespace vellmor::cli {

enum class TapeCommand { None, Info, Dump, List, PaperTape, Wav, Devices, Record, Play };

struct TapeOptions {
  TapeCommand command = TapeCommand::None;
  std::vector<std::string> files;
  std::optional<std::string> output;     // list, ptp: "-" is standard output; record
  std::optional<std::string> directory;  // dump, record
  std::optional<std::uint16_t> address;  // list, ptp, wav
  std::vector<std::uint16_t> entries;    // list: where tracing starts
  std::optional<std::uint8_t> id;        // wav
  // wav, play: 1 (--normal), 2, 3 or 6 (--hypertape); 0 when neither is
  // given: a recording's records at the speed each was read at, anything
  // else normal.
  int hypertape = 0;
  int sampleRate = 44100;                // wav, record, play
  bool square = false;                   // wav, play: a square wave instead of sine tones
  std::optional<std::string> device;     // record, play: matched by name
  std::optional<double> seconds;         // record: stop after this long
  std::optional<double> stopAfterSilence;  // record: seconds of silence after a record
  std::optional<tape::Channel> channel;
  bool merge = false;
  bool useDamaged = false;
  bool quiet = false;
  bool showHelp = false;
  bool showVersion = false;
};

struct TapeParseResult {
  TapeOptions options;
  std::string usageError;  // empty when the command line is fine
};

// "COMMAND [OPTIONS] FILE...", options GNU style anywhere after the command.
[[nodiscard]] TapeParseResult ParseTapeOptions(const std::vector<std::string>& arguments);

// "2000", "$2000" or "0x2000": one to four hex digits.
[[nodiscard]] std::optional<std::uint16_t> ParseAddress(const std::string& text);

// "left", "right" or "mix".
[[nodiscard]] std::optional<tape::Channel> ParseChannel(const std::string& text);
[[nodiscard]] std::string ChannelError(const std::string& text);

[[nodiscard]] std::string TapeUsageText();

}  // namespace vellmor::cli
