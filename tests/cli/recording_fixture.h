// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record.h"

namespace vellmor::testing {

// A record as a test plays it onto tape; a damaged one has the low digit of
// one data byte (the fifth unless told otherwise) changed to 5 (or 6) on the
// way, so its checksum fails; a torn one stops after `tornAfter` characters.
struct PlayedRecord {
  tape::Record record;
  bool damaged = false;
  std::size_t damagedByte = 4;
  std::size_t tornAfter = 0;  // 0: played whole
};

[[nodiscard]] tape::Record MakeRecord(std::uint8_t id, std::uint16_t address,
                                      std::vector<std::uint8_t> data);

// The bytes of a 16-bit mono WAV holding the records at Hypertape 6x, each
// between 0.2 s of silence (only silence when there is none), as
// vellmor-tape writes them.
[[nodiscard]] std::string RecordingOf(const std::vector<PlayedRecord>& records,
                                      int sampleRate = 22050);

// A 16-bit stereo WAV: the records (as RecordingOf plays them) in one
// channel, the other holding a louder tone of the wrong pitch, so that only
// that channel reads.
[[nodiscard]] std::string StereoRecordingOf(const std::vector<PlayedRecord>& records,
                                            bool inRightChannel, int sampleRate = 22050);

// A 16-bit stereo WAV with other records in each channel.
[[nodiscard]] std::string TwoChannelRecordingOf(const std::vector<PlayedRecord>& left,
                                                const std::vector<PlayedRecord>& right,
                                                int sampleRate = 22050);

// A mono WAV of `seconds` of silence, written in blocks.
[[nodiscard]] std::string SilenceOf(double seconds, int sampleRate = 11025);

// The same WAV with `bytes` written over it from `offset` (a forged header).
[[nodiscard]] std::string Patched(std::string wav, std::size_t offset,
                                  const std::string& bytes);

}  // namespace vellmor::testing
