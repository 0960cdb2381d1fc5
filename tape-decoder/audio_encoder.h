// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "cassette_format.h"
#include "record.h"

namespace vellmor::tape {

struct EncoderSettings {
  int sampleRate = 44100;
  TapeSpeed speed = TapeSpeed::Normal;
  double silenceSeconds = 1.0;  // before and after the record
  float peak = 0.9f;            // of full scale, leaving room for players that overshoot
  // A square wave, as a KIM-1's port pin gives it, instead of sine tones.
  bool square = false;
  // The square's share of each cycle spent high: a real port and its
  // driver rarely give exactly half.
  double dutyCycle = 0.5;
  // The time constant (seconds) of the cable and input that round the
  // square's edges; 0 for edges as steep as the sampling allows.
  double riseSeconds = 0.0;
};

// Turns records into the sound a KIM-1 saves: phase-continuous tones (sine,
// or square as the machine's own port writes them), handed out in small
// blocks so that a long recording never sits in memory whole.
class AudioEncoder {
 public:
  // Receives each block of samples (-1 to 1) as soon as it is full.
  using Sink = std::function<void(const float* samples, std::size_t count)>;

  AudioEncoder(const EncoderSettings& settings, Sink sink);

  // The silence, the record, the silence; then everything is handed to the sink.
  void Encode(const Record& record);
  // The same with a damaged record's checksum as it was read
  // (CassetteCharactersAsRead): recorded again, it reads as damaged again.
  void EncodeAsRead(const Record& record);

  // The building blocks, for recordings of several records.
  void Silence(double seconds);
  void Characters(const std::vector<std::uint8_t>& characters);
  void Flush();

  [[nodiscard]] std::uint64_t samplesWritten() const noexcept { return samplesWritten_; }

 private:
  // The silence, the characters, the silence, all handed out.
  void Recorded(const std::vector<std::uint8_t>& characters);
  void Character(std::uint8_t character);
  void Tone(double frequency, int halfCycles);
  void SquareTone(double frequency, int halfCycles);
  // The square wave's input held at `level` (+1, -1 or 0) until `until`
  // (in samples): each sample is the mean of the rounded wave over its
  // own sample period, so an edge between two samples moves both.
  void Hold(double level, double until);
  void Emit(float sample);

  EncoderSettings settings_;
  ThirdLength third_;
  Sink sink_;
  std::vector<float> block_;
  double position_ = 0.0;      // where the sound written so far ends, in samples
  std::uint64_t nextSample_ = 0;
  double phase_ = 0.0;         // of the tone at position_, a multiple of pi
  // The square wave: the time integrated to (in samples), the rounded
  // wave's value there, and its integral over the sample being made.
  double heldUntil_ = -0.5;
  double rounded_ = 0.0;
  double sampleSum_ = 0.0;
  std::uint64_t samplesWritten_ = 0;
};

// Convenience for tests and small jobs: the whole recording of one record.
[[nodiscard]] std::vector<float> EncodeRecording(const Record& record,
                                                 const EncoderSettings& settings);

}  // namespace vellmor::tape
