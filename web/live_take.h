// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio_decoder.h"
#include "lost_sound.h"
#include "record.h"
#include "tape_file.h"

// A capture from the page's microphone, as `vellmor-tape record` makes one
// from the sound card: each block quantised as the WAV keeps it and decoded
// as heard, the records and faults told the moment they are known, every
// stretch of sound lost a fault, and at the end the account `info` gives of
// the saved WAV (tape::TapeOfCapture).
namespace vellmor::web {

class LiveTake {
 public:
  // `file`: the name the take is offered under, its records' origin.
  LiveTake(std::string file, int sampleRate);

  // Mono frames that start `position` frames into the capture, as the page's
  // audio thread counted them: a position past where the last block ended
  // is sound that never reached the page.
  void Feed(const float* samples, std::size_t frames, std::uint64_t position);
  // Sound the browser says it lost here (frames of the capture's rate).
  void Lose(audio::LossKind kind, std::uint64_t frames);
  // The capture has stopped with its audio thread at `endPosition`: blocks
  // that never came are lost, the record still being read is torn.
  void Finish(std::uint64_t endPosition);

  // What has been told since the last call, a line each.
  [[nodiscard]] std::string TakeLines();
  // The records read since the last call, as the recording dialog lists
  // them: a line each, its cells (tape::CaptureColumns) between tabs.
  [[nodiscard]] std::string TakeRows();
  // The loudest sample since the last call (0 to 1).
  [[nodiscard]] double TakePeak();
  [[nodiscard]] double seconds() const;

  // Once finished: the account of the capture, as `info` tells its WAV, and
  // whether it is whole (no fault, no sound lost, a record read well).
  [[nodiscard]] const std::string& account() const { return account_; }
  [[nodiscard]] bool whole() const { return whole_; }
  // Once finished: the records as opening the saved take lists them (copies
  // merged, records past $FFFF left out), as TakeRows() gives them.
  [[nodiscard]] const std::string& list() const { return list_; }
  // "FILE: 0:14.5 recorded, 1 record", as `record` ends.
  [[nodiscard]] const std::string& summary() const { return summary_; }
  // The capture as a 16-bit mono WAV, sample for sample what was decoded.
  [[nodiscard]] std::string Wav() const;

 private:
  void Lost(const audio::LostFrames& stretch);
  void DecodePending(std::size_t count);
  void Collect();
  void Tell(const std::string& line);

  std::string file_;
  int sampleRate_;
  tape::AudioDecoder decoder_;
  bool started_ = false;
  std::uint64_t nextPosition_ = 0;  // where the last block ended
  std::vector<std::int16_t> stored_;  // the whole take, as the WAV holds it
  std::vector<std::int16_t> storedBlock_;
  std::vector<float> heard_;
  std::vector<float> pending_;  // for the decoder, up to a block
  std::vector<tape::Record> records_;
  std::vector<tape::Fault> faults_;
  std::vector<audio::LostSound> losses_;
  std::string lines_;
  double peak_ = 0.0;
  std::string account_;
  std::string summary_;
  std::string rows_;
  std::string list_;
  bool whole_ = false;
};

// A record's cells under the recording dialog's titles, between tabs.
[[nodiscard]] std::string RowOf(const std::vector<std::string>& cells);

// A 16-bit PCM WAV of mono samples: the browser has no writer of its own
// and the command line's (libsndfile) is no part of the page, so this is
// the one header it needs, and nothing more.
[[nodiscard]] std::string MonoWav(const std::vector<std::int16_t>& samples, int sampleRate);

}  // namespace vellmor::web
