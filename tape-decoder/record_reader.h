// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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
// A leader heard as bits of one length whose timing never shows the SYNs
// (a dull head hides a change of tone in each) is read on trial with the
// clock locked to that length, where the bits are weighed by their sound.
// A character that is not one the record can hold at that point is read as
// the allowed character its least certain bits make most likely.
class RecordReader {
 public:
  RecordReader(std::string originName, double doubtLimit);

  [[nodiscard]] ClockRequest Push(const TapeBit& bit);
  // The sound has ended: a record still being read is torn.
  void Finish();

  // The SYNs of the record's leader read as recorded since it was found:
  // each one's eight bits are known.
  [[nodiscard]] std::size_t leaderSyns() const noexcept { return leaderSyns_; }

  [[nodiscard]] std::vector<Record>& records() noexcept { return records_; }
  [[nodiscard]] std::vector<Fault>& faults() noexcept { return faults_; }

 private:
  enum class Stage { Searching, Trying, Preamble, Fields, Checksum, End };

  // The allowed characters a character read might be, likeliest first.
  static constexpr int kRanked = 4;

  struct Character {
    std::uint8_t value = 0;
    float confidence = 0.0f;
    bool asRecorded = true;  // false when chosen from the allowed ones
    double start = 0.0;
    double end = 0.0;
    // value first, then the others; each with the summed confidence of the
    // bits it would flip.
    std::uint8_t ranked[kRanked] = {};
    float cost[kRanked] = {};
    int rankedCount = 0;
  };

  [[nodiscard]] ClockRequest Search(const TapeBit& bit);
  // The clock locked on trial to a leader's bit length: the SYNs, or give up.
  [[nodiscard]] ClockRequest Try(const TapeBit& bit);
  [[nodiscard]] bool SynsInRecentBits() const;
  [[nodiscard]] ClockRequest Read(const Character& character);
  [[nodiscard]] Character Decide(const std::vector<std::uint8_t>& allowed) const;
  [[nodiscard]] ClockRequest HexDigitRead(const Character& character);
  // After the checksum: an EOT (or a checksum that holds) ends the record.
  [[nodiscard]] ClockRequest End(const Character& character);
  // The likeliest other values of the byte of these two hex digits.
  [[nodiscard]] static std::vector<std::uint8_t> ByteAlternatives(const Character& high,
                                                                  const Character& low);
  void StoreByte(std::uint8_t value, float confidence, double start,
                 std::vector<std::uint8_t> alternatives);
  [[nodiscard]] ClockRequest Lost(double at);
  void ForgetGuessedRun();
  void Complete(double end);
  void Reset();

  std::string originName_;
  double doubtLimit_;
  Stage stage_ = Stage::Searching;
  std::vector<TapeBit> recent_;  // searching: the last 32 bits; reading: this character's bits
  double synStart_ = 0.0;
  std::size_t evenBits_ = 0;     // searching: bits in a row among bits of one length
  std::size_t trialBits_ = 0;    // trying: bits read on trial
  std::size_t leaderSyns_ = 0;
  int misreadCount_ = 0;         // characters in a row that were not as recorded
  double lastReadWell_ = 0.0;    // where the last of those rows began
  bool recordStartSure_ = false;  // the `*` read as recorded, with confidence

  // The record being read.
  std::vector<std::uint8_t> fields_;  // ID, SAL, SAH, data...
  std::vector<float> fieldConfidence_;
  std::vector<double> fieldStart_;
  int pendingNibble_ = -1;
  Character pendingCharacter_;
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> fieldAlternatives_;  // doubtful only
  std::vector<std::uint8_t> checksumBytes_;
  std::vector<DoubtfulByte> checksumDoubts_;
  std::vector<Character> afterDataEnd_;  // the `/` and the characters read since
  double period_ = 0.0;  // of a bit, from the SYNs

  std::vector<Record> records_;
  std::vector<Fault> faults_;
};

}  // namespace vellmor::tape
