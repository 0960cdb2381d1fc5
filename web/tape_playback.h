// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio_encoder.h"
#include "record.h"

// "Play to the KIM-1": a dump or a paper tape as `vellmor-tape play` plays
// it, its records made by the encoder a piece at a time, so that a long
// tape never sits in memory whole.
namespace vellmor::web {

class TapePlayback {
 public:
  // `address`: where a binary dump is loaded (a paper tape says its own);
  // `hypertape` 1 (normal speed), 2, 3 or 6.
  TapePlayback(std::string_view bytes, const std::string& file, std::optional<std::uint16_t> address,
               int hypertape, int sampleRate);

  // Why nothing can be played, in the lines `play` says it; with the
  // tape's account before.
  [[nodiscard]] const std::string& lines() const { return lines_; }
  [[nodiscard]] bool playable() const { return !records_.empty(); }
  [[nodiscard]] std::uint64_t totalSamples() const { return total_; }

  // The next samples, at least `wanted` of them unless the tape ends; none
  // once it has.
  const std::vector<float>& Next(std::size_t wanted);
  // What `play` says once all has been played to `target`.
  [[nodiscard]] std::string PlayedLines(const std::string& target) const;

 private:
  // The records `play` would play of the tape; none, told why, when it
  // gives none.
  [[nodiscard]] std::vector<tape::Record> RecordsOf(std::string_view bytes,
                                                    std::optional<std::uint16_t> address);
  void Say(const std::string& line) { lines_ += line + '\n'; }
  // One character (or a record's silence) more into `out_`; false at the end.
  bool EncodeMore();

  std::string file_;
  tape::EncoderSettings settings_;
  int hypertape_;
  std::string lines_;
  std::vector<tape::Record> records_;
  std::uint64_t total_ = 0;
  std::vector<float> out_;
  tape::AudioEncoder encoder_;
  std::size_t record_ = 0;      // being played
  std::size_t character_ = 0;   // of its characters
  std::vector<std::uint8_t> characters_;
  enum class Stage { Lead, Characters, Trail } stage_ = Stage::Lead;
};

}  // namespace vellmor::web
