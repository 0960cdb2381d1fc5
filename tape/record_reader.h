// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bit_clock.h"
#include "record.h"

namespace vellmor::tape {

// What the bit clock is to do after a bit.
struct ClockRequest {
  enum class Kind { Keep, Lock, Unlock };
  Kind kind = Kind::Keep;
  double bitStart = 0.0;  // Lock: where the next bit starts,
  double period = 0.0;    // and how long bits last
};

// Reads records from bits: finds a run of SYN characters bit by bit, then
// reads characters until `*`, the fields as hex pairs, `/` and the checksum.
// A character that is not one the record can hold at that point is read as
// the allowed character its least certain bits make most likely.
class RecordReader {
 public:
  RecordReader(std::string originName, double doubtLimit);

  [[nodiscard]] ClockRequest Push(const TapeBit& bit);
  // The sound has ended: a record still being read is torn.
  void Finish();

  [[nodiscard]] std::vector<Record>& records() noexcept { return records_; }
  [[nodiscard]] std::vector<Fault>& faults() noexcept { return faults_; }

 private:
  enum class Stage { Searching, Preamble, Fields, Checksum };

  struct Character {
    std::uint8_t value = 0;
    float confidence = 0.0f;
    bool asRecorded = true;  // false when chosen from the allowed ones
    double start = 0.0;
    double end = 0.0;
  };

  [[nodiscard]] ClockRequest Search(const TapeBit& bit);
  [[nodiscard]] ClockRequest Read(const Character& character);
  [[nodiscard]] Character Decide(const std::vector<std::uint8_t>& allowed) const;
  [[nodiscard]] ClockRequest HexDigitRead(const Character& character);
  void StoreByte(std::uint8_t value, float confidence, double start);
  [[nodiscard]] ClockRequest Lost(double at);
  void Complete(double end);
  void Reset();

  std::string originName_;
  double doubtLimit_;
  Stage stage_ = Stage::Searching;
  std::vector<TapeBit> recent_;  // searching: the last 32 bits; reading: this character's bits
  double synStart_ = 0.0;
  int misreadCount_ = 0;         // characters in a row that were not as recorded

  // The record being read.
  std::vector<std::uint8_t> fields_;  // ID, SAL, SAH, data...
  std::vector<float> fieldConfidence_;
  std::vector<double> fieldStart_;
  int pendingNibble_ = -1;
  float pendingConfidence_ = 0.0f;
  double pendingStart_ = 0.0;
  std::vector<std::uint8_t> checksumBytes_;

  std::vector<Record> records_;
  std::vector<Fault> faults_;
};

}  // namespace vellmor::tape
