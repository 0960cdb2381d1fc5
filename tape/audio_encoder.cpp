// SPDX-License-Identifier: MIT
#include "audio_encoder.h"

#include <cmath>
#include <utility>

namespace vellmor::tape {
namespace {

// Turns a record's characters into one continuous wave and passes it to the sink in blocks. Encode
// and EncodeAsRead both go through Recorded, which puts silence on either side of the characters;
// these are split into bits, and the bits into tones. position_ is the exact, fractional end of
// the sound asked for so far, nextSample_ the next whole sample to emit, and phase_ the wave's
// angle at position_. Silence and Tone move position_ on and emit until nextSample_ reaches it, so
// rounding does not add up from tone to tone.
constexpr std::size_t kBlockSize = 4096;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

AudioEncoder::AudioEncoder(const EncoderSettings& settings, Sink sink)
    : settings_(settings), third_(ThirdLengthAt(settings.speed)), sink_(std::move(sink)) {
  block_.reserve(kBlockSize);
}

void AudioEncoder::Encode(const Record& record) { Recorded(CassetteCharacters(record)); }

void AudioEncoder::EncodeAsRead(const Record& record) { Recorded(CassetteCharactersAsRead(record)); }

void AudioEncoder::Recorded(const std::vector<std::uint8_t>& characters) {
  Silence(settings_.silenceSeconds);
  Characters(characters);
  Silence(settings_.silenceSeconds);
  // Hands over the last, partly filled block, so that the sink has the whole record when Encode
  // returns.
  Flush();
}

void AudioEncoder::Silence(double seconds) {
  position_ += seconds * settings_.sampleRate;
  while (static_cast<double>(nextSample_) < position_) Emit(0.0f);
}

void AudioEncoder::Characters(const std::vector<std::uint8_t>& characters) {
  for (const std::uint8_t character : characters) Character(character);
}

void AudioEncoder::Character(std::uint8_t character) {
  // Lowest bit first: the SYN 0x16 goes out as 0 1 1 0 1 0 0 0.
  for (int bit = 0; bit < 8; ++bit) {
    const bool one = (character >> bit) & 1;
    // First third high, last third low; the middle one carries the bit.
    if (one) {
      Tone(kHighTone, third_.highHalfCycles);
      Tone(kLowTone, 2 * third_.lowHalfCycles);
    } else {
      Tone(kHighTone, 2 * third_.highHalfCycles);
      Tone(kLowTone, third_.lowHalfCycles);
    }
  }
}

void AudioEncoder::Tone(double frequency, int halfCycles) {
  // Whole half-cycles: each tone ends on a zero crossing, where the next one
  // starts, so the wave stays continuous.
  const double rate = settings_.sampleRate;
  // At 44,100 samples a second, 18 half-cycles of 3700 Hz last 18 * 44100 / 7400 = 107.27 samples.
  // From position 0 that emits samples 0 to 107, and the next tone starts its sine 0.73 samples
  // in.
  const double end = position_ + halfCycles * rate / (2.0 * frequency);
  const double step = 2.0 * kPi * frequency / rate;
  // sin(a + k step) from the two before it: two sines per tone, not one per sample.
  const double elapsed = static_cast<double>(nextSample_) - position_;
  const double twiceCosine = 2.0 * std::cos(step);
  double current = std::sin(phase_ + step * elapsed);
  double before = std::sin(phase_ + step * (elapsed - 1.0));
  while (static_cast<double>(nextSample_) < end) {
    Emit(settings_.peak * static_cast<float>(current));
    const double next = twiceCosine * current - before;
    before = current;
    current = next;
  }
  position_ = end;
  // An odd count of half-cycles, such as the 3 of Hypertape6, leaves the phase at pi, so the next
  // tone starts downwards. Taking it modulo a full turn keeps the angle small over a long
  // recording.
  phase_ = std::fmod(phase_ + kPi * halfCycles, 2.0 * kPi);
}

void AudioEncoder::Emit(float sample) {
  block_.push_back(sample);
  ++nextSample_;
  if (block_.size() == kBlockSize) Flush();
}

void AudioEncoder::Flush() {
  if (block_.empty()) return;
  sink_(block_.data(), block_.size());
  samplesWritten_ += block_.size();
  block_.clear();
}

std::vector<float> EncodeRecording(const Record& record, const EncoderSettings& settings) {
  std::vector<float> samples;
  AudioEncoder encoder(settings, [&samples](const float* block, std::size_t count) {
    samples.insert(samples.end(), block, block + count);
  });
  encoder.Encode(record);
  return samples;
}

}  // namespace vellmor::tape
