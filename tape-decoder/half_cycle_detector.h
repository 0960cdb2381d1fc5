// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bit_shapes.h"
#include "half_band_decimator.h"

namespace vellmor::tape {

// One half-cycle of the sound, between two zero crossings, in seconds.
struct HalfCycle {
  double start = 0.0;
  double end = 0.0;
  float level = 0.0f;  // the peak of the band-filtered sound around its end
};

// A second-order section (a biquad) in direct form II transposed.
class Biquad {
 public:
  static Biquad HighPass(double cornerHz, double sampleRate);
  static Biquad LowPass(double cornerHz, double sampleRate);

  float Process(float x) noexcept {
    const float y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
  }

  // Sets a fading state to exactly zero: in silence it would otherwise sink
  // into subnormal numbers, which the processor handles a hundred times slower.
  void FlushTiny() noexcept {
    if (std::fabs(z1_) < 1e-20f) z1_ = 0.0f;
    if (std::fabs(z2_) < 1e-20f) z2_ = 0.0f;
  }

 private:
  Biquad(double b0, double b1, double b2, double a0, double a1, double a2);
  float b0_, b1_, b2_, a1_, a2_;
  float z1_ = 0.0f, z2_ = 0.0f;
};

// Finds the zero crossings of the tones. Rates above 40 kHz are halved
// (and halved again) first: the work per sample is what limits the speed.
// The band around the two tones is kept (DC, hum and hiss go); a crossing counts only once the wave has gone
// past a margin that follows the sound's own level, so that noise riding on
// a zero crossing does not split a half-cycle in two.
//
// The sound is looked at in short stretches counted from its start, the
// same wherever the caller's blocks end: the level of a whole stretch sets
// the margin for each of its samples, so a stretch is only looked at once
// all of it has come.
class HalfCycleDetector {
 public:
  // Samples per stretch: well under a half-cycle's worth of milliseconds at any rate.
  static constexpr std::size_t kStretch = 32;

  explicit HalfCycleDetector(double sampleRate);

  // Takes samples and looks at the stretches they complete, stopping after
  // the first stretch that ends a half-cycle: appends those half-cycles and
  // returns how many samples it took (the rest of a block it took waits
  // inside: call again, with no more samples if need be, until a call
  // appends nothing). Whoever hears a half-cycle hears it with the detector
  // at the end of its stretch, whatever the blocks.
  [[nodiscard]] std::size_t Feed(const float* samples, std::size_t count,
                                 std::vector<HalfCycle>& halfCycles);
  // The sound has ended: the stretches waiting, and the one begun as it is.
  void Flush(std::vector<HalfCycle>& halfCycles);

  // The rate the detector works at (the recording's, or a half or a quarter of it).
  [[nodiscard]] double sampleRate() const noexcept { return sampleRate_; }
  // The time just after the last sample looked at.
  [[nodiscard]] double now() const noexcept { return (sampleCount_ - delay_) / sampleRate_; }
  // The sum of the squared band-filtered samples so far (for levels).
  [[nodiscard]] double energy() const noexcept { return energy_; }

  // How strongly each of two tones sounds between two times (seconds) of
  // the band-filtered sound: the squared magnitude of its correlation with
  // the tone, per sample (a tone of amplitude A alone gives A^2 / 4); false
  // when those samples are no longer kept (or not yet heard).
  [[nodiscard]] bool ToneEnergies(double start, double end, double highHz, double lowHz,
                                  double& high, double& low) const;
  // How well the sound from start to end (with the last third of the bit
  // before and the first third of the next) fits a bit written as a zero
  // and as a one: the squared magnitude of its correlation with each
  // value's continuous phase path, per sample, the phase the tape's own (a
  // shifted phase fits as well); false when those samples are not kept.
  [[nodiscard]] bool BitFits(double start, double end, double highHz, double lowHz,
                             double& zero, double& one) const;
  // The band-filtered sound of the bit from start to end, with the last
  // third of the bit before and the first third of the next, at evenly
  // spaced points (between samples, on the straight line between them);
  // false when those samples are not kept.
  [[nodiscard]] bool BitSound(double start, double end, BitShapes::Sound& sound) const;

 private:
  void LookAtStretch(const float* samples, std::size_t length, std::vector<HalfCycle>& halfCycles);
  // The last crossing up (or down) of the stretch kept, when it has one, becomes the last one.
  void PlaceLastCrossing(bool up);
  // Whether the samples numbered first to last (band-filtered, counted as
  // kept) have been heard and are still kept.
  [[nodiscard]] bool Holds(double first, double last) const;

  std::vector<HalfBandDecimator> halvings_;
  double sampleRate_;
  // Its inverse: each half-cycle's times are products, not divisions, which
  // the next half-cycle's work would wait for.
  double samplePeriod_;
  double delay_ = 0.0;  // of the halvings, in samples at sampleRate_
  Biquad highPass_;
  Biquad lowPass_;
  float envelope_ = 0.0f;
  float stretchDecay_;
  float previous_ = 0.0f;      // the last band-filtered sample
  float previous2_ = 0.0f;     // and the one before it
  int side_ = 0;               // +1 above the margin, -1 below, 0 not yet known
  double lastUpCrossing_ = 0;  // in samples
  double lastDownCrossing_ = 0;
  double lastCrossing_ = -1;   // the crossing that began the current half-cycle
  // The stretch looked at last, with what came before it: its last
  // crossings are worked out only if a change needs them.
  struct KeptStretch {
    float samples[kStretch] = {};
    std::size_t length = 0;
    double base = 0.0;
    float before2 = 0.0f;
    float before = 0.0f;
  } kept_;
  bool upPending_ = false;  // the kept stretch's last crossing up is still to be looked for
  bool downPending_ = false;
  double sampleCount_ = 0;
  double energy_ = 0.0;
  // The most recent band-filtered samples, indexed by sample number modulo
  // its size: several blocks' worth, so that every bit still being timed
  // can be looked at again.
  std::vector<float> recent_;
  std::uint64_t written_ = 0;
  // Samples at the detector's rate, made ready a block at a time and looked
  // at a stretch at a time.
  std::vector<float> ready_ = std::vector<float>(HalfBandDecimator::kMaxBlock + kStretch);
  std::size_t readyCount_ = 0;
  std::size_t lookedAt_ = 0;
  float scratch_[2][HalfBandDecimator::kMaxBlock] = {};
};

}  // namespace vellmor::tape
