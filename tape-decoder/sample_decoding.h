// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "recording_reading.h"
#include "sample_source.h"

namespace vellmor::tape {

class AudioDecoder;

// A recording's decoding taken a few blocks at a time, for a front that must
// hear its user between them (a browser's worker sees a Cancel only between
// two calls into the core). With `automatic`, the channels are mixed first
// and then each channel is tried alone; the one with the most good records
// is kept, and the good records only the others hold are added. A source
// that ends early gets a fault saying so; one that waits for its samples
// stops the step until they are fed. Throws what the source throws.
class SteppedDecoding {
 public:
  SteppedDecoding(SampleSource& source, std::string file, Channel channel, bool automatic = true);
  ~SteppedDecoding();
  SteppedDecoding(const SteppedDecoding&) = delete;
  SteppedDecoding& operator=(const SteppedDecoding&) = delete;

  // Decodes up to `blocks` more blocks, fewer when the source is waiting;
  // true once every channel is read.
  bool Step(std::size_t blocks);
  // How far the decoding has come, 0 to 1.
  [[nodiscard]] double Fraction() const;
  // What the channels gave, once Step() said they are all read.
  [[nodiscard]] RecordingReading Result();

 private:
  struct ChannelReading {
    std::vector<Record> records;
    std::vector<Fault> faults;
    double seconds = 0.0;
  };

  void FinishChannel();

  SampleSource& source_;
  std::string file_;
  std::vector<Channel> plan_;  // the channels to read, in order
  std::size_t next_ = 0;       // the channel of plan_ being read
  std::int64_t done_ = 0;      // its frames read
  std::unique_ptr<AudioDecoder> decoder_;
  std::vector<float> block_;
  std::vector<ChannelReading> readings_;
};

// Decodes a whole recording, from a source that never waits, as
// SteppedDecoding does; `file` names it in
// records and faults. `progress` may cancel: the reading is then marked
// cancelled and empty.
[[nodiscard]] RecordingReading DecodeSamples(SampleSource& source, const std::string& file,
                                             Channel channel, bool automatic = true,
                                             const DecodeProgress& progress = {});

}  // namespace vellmor::tape
