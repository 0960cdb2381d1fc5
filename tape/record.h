// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellmor::tape {

// The forms in which a KIM-1 tape reaches us.
enum class TapeForm {
  BinaryDump,  // the bytes of memory, no address, no checksum
  PaperTape,   // MOS paper-tape text (";" records)
  Recording,   // a sound file of the cassette
};

// Which part of a stereo (or wider) recording to decode.
enum class Channel { Mix, Left, Right };

// Where a record was read, so that every report can point at it.
struct Origin {
  std::string file;           // the path as the user gave it
  int firstLine = 0;          // paper tape: 1-based lines; 0 elsewhere
  int lastLine = 0;
  double startSeconds = 0.0;  // recording: the time span of the record
  double endSeconds = 0.0;
  Channel channel = Channel::Mix;  // recording: the channel it was read from
};

// A byte of a recorded record that the decoder could not read with certainty.
struct DoubtfulByte {
  std::size_t offset = 0;   // index into Record::data
  double seconds = 0.0;     // where it stands in the recording
  double confidence = 0.0;  // 0 (a guess) to 1 (certain)
  // Other values its least certain bits would give, likeliest first: what a
  // repair by the checksum tries.
  std::vector<std::uint8_t> alternatives{};
};

// A byte of a recorded record that the checksum put right.
struct RepairedByte {
  std::size_t offset = 0;  // index into Record::data
  double seconds = 0.0;
  std::uint8_t read = 0;   // the value as it was read
};

// How a recorded record sounded, for telling which take of a tape is better.
struct RecordingSound {
  int hypertape = 1;      // 1 for normal speed, else 2, 3 or 6 (Hypertape 2x, 3x, 6x)
  double levelDb = 0.0;   // the tones' peak level, dB below full scale (negative)
  double snrDb = 0.0;     // signal to noise within the tones' band, from the timing jitter
};

// One KIM-1 tape record. The end address is not stored on tape: it is
// address + data.size().
struct Record {
  std::uint8_t id = 0;  // 01-FE in use, 00 and FF mean "any"; paper tapes have none (0)
  std::uint16_t address = 0;
  std::vector<std::uint8_t> data;
  std::uint16_t checksum = 0;  // as read from the tape
  bool checksumGood = false;   // the checksum read matches the one computed
  bool complete = true;        // false when the tape ends inside the record
  // Recordings: false when the record broke off before its ID (or its
  // address) was read; its leader and SYNs were heard.
  bool idRead = true;
  bool addressRead = true;
  Origin origin;
  // Recordings only: a confidence per data byte (same length as data), and
  // the bytes below the decoder's limit. Empty for the other forms.
  std::vector<float> confidence;
  std::vector<DoubtfulByte> doubts;
  // Recordings only: the checksum's two bytes (offset 0 low, 1 high) when
  // read with doubt; the bytes the checksum repaired (checksumGood is then
  // true, never silently: every report names them); a checksum whose
  // doubtful characters were put right from data that read well.
  std::vector<DoubtfulByte> checksumDoubts;
  std::vector<RepairedByte> repairs;
  bool checksumRepaired = false;
  RecordingSound sound;
};

// Something wrong with a tape, where it is and what it is, e.g.
// {"line 12", "checksum error"} or {"at 1:02.347", "record incomplete"}.
struct Fault {
  std::string where;
  std::string what;
  // The file it is in, when a tape is made of several (a merge); empty when
  // it is the tape's own.
  std::string file = {};
};

}  // namespace vellmor::tape
