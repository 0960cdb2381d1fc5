// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bit_clock.h"
#include "bit_shapes.h"
#include "half_cycle_detector.h"
#include "record.h"
#include "record_reader.h"

namespace vellmor::tape {

// Reads KIM-1 records from a recording's samples, handed in blocks of any
// size. Every record is found on its own, at any of the speeds, by its own
// level, pitch and pace; memory does not grow with the recording's length.
class AudioDecoder {
 public:
  // Bytes below this confidence are listed as doubtful.
  static constexpr double kDefaultDoubtLimit = 0.35;

  // originName goes into each record's origin.
  explicit AudioDecoder(double sampleRate, std::string originName = {},
                        double doubtLimit = kDefaultDoubtLimit);

  // Mono samples, full scale -1 to 1.
  void Feed(const float* samples, std::size_t count);
  void Feed(const std::vector<float>& samples) { Feed(samples.data(), samples.size()); }
  // The recording has ended; a record still being read is reported torn.
  void Finish();

  // The records and faults found so far, handed over (and forgotten here).
  [[nodiscard]] std::vector<Record> TakeRecords();
  [[nodiscard]] std::vector<Fault> TakeFaults();

 private:
  void Hear(const std::vector<HalfCycle>& halfCycles);
  void Deliver(std::vector<TapeBit>& bits);
  // Weighs a bit's timing against the two tones' energy in its middle third
  // (at Hypertape 6x, against how well its whole sound fits each value).
  void HearMiddleThird(TapeBit& bit);
  // Whether a bit is read from its whole sound: a third of it holds at most a few half-cycles.
  [[nodiscard]] bool FitsWholeBits(const TapeBit& bit) const;
  // The last character's bits, a SYN of the leader just read: the shapes learn them.
  void LearnLeaderCharacter();
  // The level and noise of the record just read.
  void DescribeSound(Record& record) const;

  HalfCycleDetector detector_;
  BitClock clock_;
  RecordReader reader_;
  std::vector<HalfCycle> halfCycles_;
  std::vector<TapeBit> bits_;
  double lockEnergy_ = 0.0;  // the detector's energy and time at the last lock
  double lockTime_ = 0.0;
  double typicalStrength_ = 0.0;  // of the tones in a bit's middle third
  BitShapes shapes_;
  double typicalFit_ = 0.0;  // of the bits read by the shapes
  // The bits delivered last, a character's worth and the bit before it,
  // oldest first from characterBitsAt_.
  TapeBit characterBits_[9];
  std::size_t characterBitsAt_ = 0;
  std::size_t leaderSynsLearnt_ = 0;
  bool lastOne_ = false;  // the value of the bit heard last
};

}  // namespace vellmor::tape
