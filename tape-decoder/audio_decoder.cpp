// SPDX-License-Identifier: MIT
#include "audio_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vellmor::tape {
namespace {

// A bit whose tones are weaker than this share of the typical strength (by
// energy: 12 dB down) is in a dip.
constexpr double kDipShare = 0.0625;
constexpr double kStrengthLearning = 0.05;
// How a bit is judged: the tones' energies in its middle third count for
// more than the half-cycles' timing, which noise in the band shifts (weights
// measured on the degradation table: timing alone misreads hiss and lossy
// Hypertape 6x; energy alone doubts most bits of Hypertape 6x after a 90
// degree phase shift). The energies' contrast, (low - high) / (low + high),
// is about 0.4 for a clean third at Hypertape 6x: the gain makes that sure.
constexpr double kToneWeight = 0.7;
constexpr double kToneGain = 3.0;
// At Hypertape 6x a third is a cycle and a half of the high tone: too short
// for its energy alone to stand out of hiss in a dip. There the whole bit is
// matched against each value's continuous phase path instead (the thirds
// before the middle set the phase, the last one is opposite for a one and
// a zero, the middle one differs in pitch): measured on "all at once", 7
// bytes misread by the middle third's energies against none. Over the nine cycles of a
// third at normal speed (and the three at Hypertape 3x), wow and the tones'
// different phase through a dull head turn the path away from the tape's,
// and the energies read better there. So do the SYNs of a record being
// searched for: a bit's ends then come from the tone changes heard, too
// loosely for a path (with paths, a record played 42 % slow was not found).
// The contrast is near 1 for a clean bit; the gain makes half of it sure.
constexpr double kMostFittedHalfCycles = 3.0;
constexpr double kFitGain = 2.0;

}  // namespace

AudioDecoder::AudioDecoder(double sampleRate, std::string originName, double doubtLimit)
    : detector_(sampleRate), reader_(std::move(originName), doubtLimit) {}

void AudioDecoder::Feed(const float* samples, std::size_t count) {
  // Each half-cycle is heard as soon as the detector finds it, with the
  // detector standing at the end of that stretch: what a bit's middle
  // third and a record's level are measured on never depends on where the
  // caller's blocks end.
  do {
    halfCycles_.clear();
    const std::size_t taken = detector_.Feed(samples, count, halfCycles_);
    samples += taken;
    count -= taken;
    Hear(halfCycles_);
  } while (count > 0 || !halfCycles_.empty());
}

void AudioDecoder::Hear(const std::vector<HalfCycle>& halfCycles) {
  for (const HalfCycle& halfCycle : halfCycles) {
    bits_.clear();
    clock_.Push(halfCycle, bits_);
    if (bits_.empty()) continue;  // as most half-cycles
    for (TapeBit& bit : bits_) HearMiddleThird(bit);
    Deliver(bits_);
  }
}

void AudioDecoder::HearMiddleThird(TapeBit& bit) {
  double tone = 0.0;
  double strength = 0.0;
  double* typical = &typicalStrength_;
  BitShapes::Sound sound;
  double zero = 0.0;
  double one = 0.0;
  if (FitsWholeBits(bit) && shapes_.ready() && detector_.BitSound(bit.start, bit.end, sound)) {
    // Read by the shapes learnt from the leader: how well the bit fits
    // them is its strength too (hiss fits neither), weighed against that
    // of the bits before.
    shapes_.Fit(lastOne_, sound, zero, one);
    if (zero + one <= 0.0) return;
    tone = std::clamp(kFitGain * (one - zero) / (one + zero), -1.0, 1.0);
    strength = zero + one;
    typical = &typicalFit_;
  } else {
    // The thirds before and after are the same for both values: only the
    // middle one tells a one (low tone) from a zero (high tone).
    const double third = (bit.end - bit.start) / 3.0;
    double high = 0.0;
    double low = 0.0;
    if (!detector_.ToneEnergies(bit.start + third, bit.start + 2.0 * third, clock_.ToneHz(Tone::High),
                                clock_.ToneHz(Tone::Low), high, low) ||
        high + low <= 0.0) {
      return;
    }
    tone = std::clamp(kToneGain * (low - high) / (low + high), -1.0, 1.0);
    strength = high + low;
    // Until the shapes are learnt, the encoder's phase paths.
    if (FitsWholeBits(bit) && detector_.BitFits(bit.start, bit.end, clock_.ToneHz(Tone::High),
                                                clock_.ToneHz(Tone::Low), zero, one) &&
        zero + one > 0.0) {
      tone = std::clamp(kFitGain * (one - zero) / (one + zero), -1.0, 1.0);
    }
  }
  const double timing = bit.one ? bit.confidence : -bit.confidence;
  const double score = (1.0 - kToneWeight) * timing + kToneWeight * tone;
  bit.one = score > 0.0;
  lastOne_ = bit.one;
  // In a dropout the tones sink into the hiss, which still has crossings
  // and a tone of its own: a bit far weaker than the ones before it is only
  // as sure as its strength. The typical strength follows level changes
  // of a few dB a second but is not dragged down by the dips.
  if (*typical <= 0.0) *typical = strength;
  if (strength > kDipShare * *typical) *typical += kStrengthLearning * (strength - *typical);
  const double heard = std::min(1.0, strength / (kDipShare * *typical));
  bit.confidence = static_cast<float>(std::min(1.0, std::fabs(score)) * heard);
}

bool AudioDecoder::FitsWholeBits(const TapeBit& bit) const {
  const double third = (bit.end - bit.start) / 3.0;
  return clock_.locked() && std::round(2.0 * clock_.ToneHz(Tone::High) * third) <= kMostFittedHalfCycles;
}

void AudioDecoder::LearnLeaderCharacter() {
  for (std::size_t i = 1; i < 9; ++i) {
    const TapeBit& before = characterBits_[(characterBitsAt_ + i - 1) % 9];
    const TapeBit& bit = characterBits_[(characterBitsAt_ + i) % 9];
    if (!FitsWholeBits(bit)) return;
    BitShapes::Sound sound;
    if (detector_.BitSound(bit.start, bit.end, sound)) shapes_.Learn(before.one, bit.one, sound);
  }
}

void AudioDecoder::Finish() {
  halfCycles_.clear();
  detector_.Flush(halfCycles_);
  Hear(halfCycles_);
  bits_.clear();
  clock_.Finish(bits_);
  for (TapeBit& bit : bits_) HearMiddleThird(bit);
  Deliver(bits_);
  const std::size_t before = reader_.records().size();
  reader_.Finish();
  if (reader_.records().size() > before) DescribeSound(reader_.records().back());
  clock_.Unlock();
}

void AudioDecoder::Deliver(std::vector<TapeBit>& bits) {
  for (const TapeBit& bit : bits) {
    const std::size_t before = reader_.records().size();
    characterBits_[characterBitsAt_] = bit;
    characterBitsAt_ = (characterBitsAt_ + 1) % 9;
    const ClockRequest request = reader_.Push(bit);
    if (reader_.records().size() > before) DescribeSound(reader_.records().back());
    if (reader_.leaderSyns() > leaderSynsLearnt_) LearnLeaderCharacter();
    leaderSynsLearnt_ = reader_.leaderSyns();
    if (request.kind == ClockRequest::Kind::Lock) {
      shapes_.Forget();
      typicalFit_ = 0.0;
      clock_.Lock(request.bitStart, request.period);
      lockEnergy_ = detector_.energy();
      lockTime_ = detector_.now();
      return;  // searching yields at most this one bit
    }
    if (request.kind == ClockRequest::Kind::Unlock) {
      shapes_.Forget();
      clock_.Unlock();
      return;  // the rest were timed for the record just left
    }
  }
}

void AudioDecoder::DescribeSound(Record& record) const {
  // The level is the mean power from the lock to the end of the stretch
  // being heard, as the peak of a sine of that power.
  const double samples = (detector_.now() - lockTime_) * detector_.sampleRate();
  if (samples >= 1.0) {
    const double power = (detector_.energy() - lockEnergy_) / samples;
    record.sound.levelDb = 10.0 * std::log10(std::max(1e-12, 2.0 * power));
  }
  record.sound.snrDb = clock_.SnrDb();
}

std::vector<Record> AudioDecoder::TakeRecords() { return std::exchange(reader_.records(), {}); }

std::vector<Fault> AudioDecoder::TakeFaults() { return std::exchange(reader_.faults(), {}); }

}  // namespace vellmor::tape
