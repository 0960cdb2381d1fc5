// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cassette_format.h"
#include "record.h"

namespace vellmor::testing {

// What the sound tests play into the sound server: records the project's
// own encoder turns into a WAV.
struct TapeRecord {
  std::uint8_t id;
  std::uint16_t address;
  std::vector<std::uint8_t> data;
  bool checksumOff = false;  // recorded with a checksum one off: read as damaged
};

// A short Micro Ade text (its 2-byte start, one line, "@"): ten bytes of a
// kind the information lines name.
[[nodiscard]] std::vector<std::uint8_t> TextBytes(char letter);

struct RecordingPlan {
  tape::TapeSpeed speed = tape::TapeSpeed::Hypertape6;
  std::vector<TapeRecord> records;
  bool degraded = false;     // quieter, with noise (a fixed seed)
  std::size_t cutAfter = 0;  // characters of the last record kept; 0: all
};

// A 44,100 Hz WAV of the records between silences of 0.3 s.
void WriteRecording(const std::string& path, const RecordingPlan& plan);

}  // namespace vellmor::testing
