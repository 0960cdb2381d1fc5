// SPDX-License-Identifier: MIT
#include "audio_encoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vellmor::tape {
namespace {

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
  Flush();
}

void AudioEncoder::Silence(double seconds) {
  position_ += seconds * settings_.sampleRate;
  if (settings_.square) {
    // The rounded edge dies away into the silence.
    Hold(0.0, position_);
    return;
  }
  while (static_cast<double>(nextSample_) < position_) Emit(0.0f);
}

void AudioEncoder::Characters(const std::vector<std::uint8_t>& characters) {
  for (const std::uint8_t character : characters) Character(character);
}

void AudioEncoder::Character(std::uint8_t character) {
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
  if (settings_.square) {
    SquareTone(frequency, halfCycles);
    return;
  }
  // Whole half-cycles: each tone ends on a zero crossing, where the next one
  // starts, so the wave stays continuous.
  const double rate = settings_.sampleRate;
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
  phase_ = std::fmod(phase_ + kPi * halfCycles, 2.0 * kPi);
}

void AudioEncoder::SquareTone(double frequency, int halfCycles) {
  // The same timing as the sine: each cycle rises where the sine crosses
  // zero going up and falls after the duty cycle's share of it (at half,
  // where the sine falls).
  const double cycle = settings_.sampleRate / frequency;
  const double end = position_ + halfCycles * cycle / 2.0;
  double cycleStart = phase_ < kPi ? position_ : position_ - cycle / 2.0;  // phase_ is 0 or pi
  double at = position_;
  while (at < end) {
    const double fall = cycleStart + settings_.dutyCycle * cycle;
    const bool high = at < fall;
    at = std::min(end, high ? fall : cycleStart + cycle);
    Hold(high ? 1.0 : -1.0, at);
    if (at >= cycleStart + cycle) cycleStart += cycle;
  }
  position_ = end;
  phase_ = std::fmod(phase_ + kPi * halfCycles, 2.0 * kPi);
}

void AudioEncoder::Hold(double level, double until) {
  const double tau = settings_.riseSeconds * settings_.sampleRate;
  // The rounded wave over [from, to): its value at `to` and its integral,
  // as a first-order RC gives it.
  const auto advance = [&](double from, double to) {
    const double length = to - from;
    if (tau <= 0.0) {
      rounded_ = level;
      sampleSum_ += level * length;
      return;
    }
    const double decay = std::exp(-length / tau);
    sampleSum_ += level * length + (rounded_ - level) * tau * (1.0 - decay);
    rounded_ = level + (rounded_ - level) * decay;
  };
  // Sample n stands for the time from n - 0.5 to n + 0.5.
  while (heldUntil_ < until) {
    const double sampleEnd = static_cast<double>(nextSample_) + 0.5;
    const double to = std::min(until, sampleEnd);
    advance(heldUntil_, to);
    heldUntil_ = to;
    if (to == sampleEnd) {
      Emit(settings_.peak * static_cast<float>(sampleSum_));
      sampleSum_ = 0.0;
    }
  }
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
