// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>

#include "half_cycle_detector.h"

namespace vellmor::tape {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A bit's sound at Hypertape 6x spans about 45 samples at the detector's
// rate (20 to 40 kHz), twice that played 42 % slow.
constexpr std::size_t kMostBitSoundSamples = 256;

// A tone as it turns from one sample to the next.
struct Turn {
  double step;  // radians a sample
  double re;    // e^(-i step)
  double im;
};

Turn TurnOf(double radiansPerSample) {
  return {radiansPerSample, std::cos(radiansPerSample), -std::sin(radiansPerSample)};
}

}  // namespace

bool HalfCycleDetector::BitFits(double start, double end, double highHz, double lowHz,
                                double& zero, double& one) const {
  const double third = (end - start) / 3.0;
  if (third <= 0.0) return false;
  // Whole half-cycles of each tone in a third, as the encoder writes them:
  // the wave is continuous and each tone ends on a zero crossing, so each
  // value is one phase path through the whole bit, which the last third of
  // the bit before (always the low tone) leads into and the next bit's
  // first third (always the high tone) continues. The path is fitted to
  // the bit as timed, whatever speed the tape plays at.
  const double highHalves = std::max(1.0, std::round(2.0 * highHz * third));
  const double lowHalves = std::max(1.0, std::round(2.0 * lowHz * third));
  const double thirdSamples = third * sampleRate_;
  const Turn high = TurnOf(highHalves * kPi / thirdSamples);
  const Turn low = TurnOf(lowHalves * kPi / thirdSamples);

  // The thirds' bounds, in samples kept: this bit's four and the next bit's end of its first.
  const double from = start * sampleRate_ + delay_;
  const double bound[5] = {from, from + thirdSamples, from + 2.0 * thirdSamples,
                           end * sampleRate_ + delay_, (end + third) * sampleRate_ + delay_};
  double to = bound[4];
  if (std::floor(to + 0.5) >= static_cast<double>(written_)) to = bound[3];  // the sound ends: this bit alone
  const double first = std::floor(from + 0.5);
  if (to - from < 1.0 || !Holds(first, std::floor(to + 0.5))) return false;
  const std::size_t mask = recent_.size() - 1;
  // Adds the correlation of the samples from one bound to another with a
  // tone whose phase is `halves` half-cycles (a multiple of pi) at the first
  // bound. A sample on a bound counts for its share on either side.
  const auto correlate = [&](double segmentFrom, double segmentTo, const Turn& tone, double halves,
                             double& sumRe, double& sumIm) {
    segmentTo = std::min(segmentTo, to);
    if (segmentTo <= segmentFrom) return;
    const double firstMiddle = std::floor(segmentFrom + 0.5);
    const double offset = tone.step * (firstMiddle - segmentFrom);
    const double sign = (static_cast<long long>(halves) & 1) == 0 ? 1.0 : -1.0;
    double re = sign * std::cos(offset);
    double im = -sign * std::sin(offset);
    const auto firstSample = static_cast<std::uint64_t>(firstMiddle);
    const auto lastSample = static_cast<std::uint64_t>(std::floor(segmentTo + 0.5));
    // Plain arithmetic, not std::complex: its product checks for infinities on every sample.
    const auto add = [&](std::uint64_t n, double share) {
      const double x = share * recent_[n & mask];
      sumRe += x * re;
      sumIm += x * im;
      const double nextRe = re * tone.re - im * tone.im;
      im = re * tone.im + im * tone.re;
      re = nextRe;
    };
    if (firstSample == lastSample) {
      add(firstSample, segmentTo - segmentFrom);
      return;
    }
    // Only the samples on the bounds count for a share; those between count whole.
    add(firstSample, firstMiddle + 0.5 - segmentFrom);
    for (std::uint64_t n = firstSample + 1; n < lastSample; ++n) add(n, 1.0);
    add(lastSample, segmentTo - (static_cast<double>(lastSample) - 0.5));
  };
  // The first third is the same for both.
  double firstRe = 0.0, firstIm = 0.0;
  // So is the last third of the bit before, whichever it was: the low tone,
  // ending where this bit starts on a zero crossing.
  const double before = from - thirdSamples;
  if (Holds(std::floor(before + 0.5), first)) {
    correlate(before, bound[0], low, -lowHalves, firstRe, firstIm);
  }
  correlate(bound[0], bound[1], high, 0.0, firstRe, firstIm);
  // A zero: the high tone for two thirds, then the low tone.
  double zeroRe = firstRe, zeroIm = firstIm;
  correlate(bound[1], bound[2], high, highHalves, zeroRe, zeroIm);
  correlate(bound[2], bound[3], low, 2.0 * highHalves, zeroRe, zeroIm);
  correlate(bound[3], bound[4], high, 2.0 * highHalves + lowHalves, zeroRe, zeroIm);
  // A one: the low tone for two thirds.
  double oneRe = firstRe, oneIm = firstIm;
  correlate(bound[1], bound[3], low, highHalves, oneRe, oneIm);
  correlate(bound[3], bound[4], high, highHalves + 2.0 * lowHalves, oneRe, oneIm);
  const double count = to - from;
  zero = (zeroRe * zeroRe + zeroIm * zeroIm) / (count * count);
  one = (oneRe * oneRe + oneIm * oneIm) / (count * count);
  return true;
}

bool HalfCycleDetector::BitSound(double start, double end, BitShapes::Sound& sound) const {
  const double thirdSamples = (end - start) * sampleRate_ / 3.0;
  if (thirdSamples <= 0.0) return false;
  const double step = thirdSamples / BitShapes::kPointsPerThird;
  const double first = start * sampleRate_ + delay_ - thirdSamples + 0.5 * step;
  const double last = first + step * (BitShapes::kPoints - 1);
  if (!Holds(std::floor(first), std::floor(last) + 1.0)) return false;
  // The samples the points fall between, out of the ring in one or two
  // runs, then the points counted from the first of them in single
  // precision (exact to a thousandth of a sample over so few).
  const double base = std::floor(first);
  const auto origin = static_cast<std::uint64_t>(base);
  const auto count = static_cast<std::size_t>(std::floor(last) - base) + 2;
  float samples[kMostBitSoundSamples];
  if (count > kMostBitSoundSamples) return false;
  const std::size_t mask = recent_.size() - 1;
  const std::size_t at = origin & mask;
  const std::size_t straight = std::min(count, recent_.size() - at);
  std::copy_n(recent_.begin() + static_cast<std::ptrdiff_t>(at), straight, samples);
  std::copy_n(recent_.begin(), count - straight, samples + straight);
  const auto offset = static_cast<float>(first - base);
  const auto stride = static_cast<float>(step);
  for (std::size_t i = 0; i < BitShapes::kPoints; ++i) {
    const float point = offset + stride * static_cast<float>(i);
    const auto below = static_cast<std::int32_t>(point);
    const float share = point - static_cast<float>(below);
    const float a = samples[below];
    sound[i] = a + share * (samples[below + 1] - a);
  }
  return true;
}

}  // namespace vellmor::tape
