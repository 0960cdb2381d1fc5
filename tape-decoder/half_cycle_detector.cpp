// SPDX-License-Identifier: MIT
#include "half_cycle_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vellmor::tape {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The tones lie between 2.1 and 4.2 kHz even 12 % off speed. The band keeps
// them with room for the edges of the shortest Hypertape bursts: a higher
// low corner shifts the crossings where the tone changes, enough to make the
// first low half-cycle of a Hypertape 6x third look like neither tone, while
// hum at 50 Hz is already down by 30 dB at this one.
constexpr double kBandLowHz = 300.0;
constexpr double kBandHighHz = 7000.0;
// The margin a crossing must clear, as a share of the recent peak level.
constexpr float kMarginShare = 0.15f;
// The peak level forgets within a few milliseconds, so a dropout or a quieter
// stretch is followed at once.
constexpr double kEnvelopeSeconds = 0.004;
// Four times full scale: more than any player overshoots.
constexpr float kLoudest = 4.0f;

// Kept samples: a power of two above a quarter of a second (many bits at
// the slowest speed, more than a block of the decoder at any rate).
std::size_t RecentSize(double sampleRate) {
  std::size_t size = 1u << 14;
  while (static_cast<double>(size) < 0.25 * sampleRate && size < (1u << 20)) size <<= 1;
  return size;
}

// The rate is halved while the half stays at or above this: the tones and
// their edges keep a few samples per half-cycle even at Hypertape 6x.
constexpr double kLowestHalvedRate = 20000.0;
constexpr std::size_t kMostHalvings = 4;

std::size_t Halvings(double sampleRate) {
  std::size_t halvings = 0;
  while (halvings < kMostHalvings && sampleRate / 2.0 >= kLowestHalvedRate) {
    sampleRate /= 2.0;
    ++halvings;
  }
  return halvings;
}

double HalvedRate(double sampleRate) {
  for (std::size_t i = Halvings(sampleRate); i > 0; --i) sampleRate /= 2.0;
  return sampleRate;
}

}  // namespace

Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : b0_(static_cast<float>(b0 / a0)),
      b1_(static_cast<float>(b1 / a0)),
      b2_(static_cast<float>(b2 / a0)),
      a1_(static_cast<float>(a1 / a0)),
      a2_(static_cast<float>(a2 / a0)) {}

// Butterworth sections after the well-known audio cookbook formulas.
Biquad Biquad::HighPass(double cornerHz, double sampleRate) {
  const double w = 2.0 * kPi * cornerHz / sampleRate;
  const double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
  const double c = std::cos(w);
  return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::LowPass(double cornerHz, double sampleRate) {
  const double w = 2.0 * kPi * cornerHz / sampleRate;
  const double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
  const double c = std::cos(w);
  return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

HalfCycleDetector::HalfCycleDetector(double sampleRate)
    : halvings_(Halvings(sampleRate)),
      sampleRate_(HalvedRate(sampleRate)),
      samplePeriod_(1.0 / sampleRate_),
      highPass_(Biquad::HighPass(kBandLowHz, sampleRate_)),
      lowPass_(Biquad::LowPass(std::min(kBandHighHz, 0.42 * sampleRate_), sampleRate_)),
      stretchDecay_(static_cast<float>(std::exp(-double(kStretch) / (kEnvelopeSeconds * sampleRate_)))),
      recent_(RecentSize(sampleRate_), 0.0f) {
  // Each halving delays by its filter's delay, the earlier ones by half as
  // much again at the lower rate.
  for (std::size_t i = 0; i < halvings_.size(); ++i) delay_ = delay_ / 2.0 + HalfBandDecimator::kDelay;
}

std::size_t HalfCycleDetector::Feed(const float* samples, std::size_t count,
                                    std::vector<HalfCycle>& halfCycles) {
  std::size_t taken = 0;
  for (;;) {
    // The stretches made ready, one at a time: the caller hears each
    // stretch's half-cycles before the next is looked at.
    while (readyCount_ - lookedAt_ >= kStretch) {
      const std::size_t before = halfCycles.size();
      LookAtStretch(ready_.data() + lookedAt_, kStretch, halfCycles);
      lookedAt_ += kStretch;
      if (halfCycles.size() > before) return taken;
    }
    if (taken == count) return taken;
    // The part of a stretch left over goes to the front.
    std::copy(ready_.data() + lookedAt_, ready_.data() + readyCount_, ready_.data());
    readyCount_ -= lookedAt_;
    lookedAt_ = 0;
    const std::size_t length = std::min(count - taken, HalfBandDecimator::kMaxBlock);
    float* in = halvings_.empty() ? ready_.data() + readyCount_ : scratch_[0];
    for (std::size_t i = 0; i < length; ++i) {
      // A sample far past full scale (a damaged float file) would drive the
      // filters' state to infinity and then to NaN for good: it counts as a
      // loud click, no more.
      // Spelt as comparisons that take NaN to the limit (it is set to 0
      // here anyway): the compiler's vector code for them is shorter than
      // for std::min and std::max, which keep NaN.
      const float raw = samples[taken + i];
      const float raised = raw > -kLoudest ? raw : -kLoudest;
      const float bounded = raised < kLoudest ? raised : kLoudest;
      in[i] = std::fabs(raw) <= std::numeric_limits<float>::max() ? bounded : 0.0f;
    }
    std::size_t made = length;
    for (std::size_t i = 0; i < halvings_.size(); ++i) {
      float* out = i + 1 == halvings_.size() ? ready_.data() + readyCount_ : scratch_[(i + 1) % 2];
      made = halvings_[i].Process(in, made, out);
      in = out;
    }
    readyCount_ += made;
    taken += length;
  }
}

void HalfCycleDetector::Flush(std::vector<HalfCycle>& halfCycles) {
  while (readyCount_ - lookedAt_ >= kStretch) {
    LookAtStretch(ready_.data() + lookedAt_, kStretch, halfCycles);
    lookedAt_ += kStretch;
  }
  if (readyCount_ > lookedAt_) LookAtStretch(ready_.data() + lookedAt_, readyCount_ - lookedAt_, halfCycles);
  readyCount_ = lookedAt_ = 0;
}

namespace {

// Copies a stretch's samples. A whole stretch (all but the last) is copied
// as a size known in advance, which the compiler writes out in place: in
// WebAssembly a copy of a size known only at run time is a memory.copy, a
// call into the browser that costs more than these 128 bytes.
void CopyStretch(const float* from, std::size_t length, float* to) {
  if (length == HalfCycleDetector::kStretch) {
    std::copy_n(from, HalfCycleDetector::kStretch, to);
  } else {
    std::copy_n(from, length, to);
  }
}

// Where between p1 (at 0) and p2 (at 1) the curve through p0 (at -1), p1,
// p2 and p3 (at 2) crosses zero: a cubic, so that few samples per
// half-cycle (a detector working at half the rate) still place it well.
double CubicZero(double p0, double p1, double p2, double p3) {
  const double linear = p1 / (p1 - p2);
  // The cubic's coefficients (Lagrange at -1, 0, 1, 2), then a Newton
  // step from the straight line's zero (a second one moves the crossing by
  // less than a ten-thousandth of a sample).
  const double a = (p3 - p0) / 6.0 + (p1 - p2) / 2.0;
  const double b = (p0 + p2) / 2.0 - p1;
  const double c = p2 - p0 / 3.0 - p1 / 2.0 - p3 / 6.0;
  double t = linear;
  const double slope = (3.0 * a * t + 2.0 * b) * t + c;
  if (slope == 0.0) return linear;
  t -= (((a * t + b) * t + c) * t + p1) / slope;
  return t >= 0.0 && t <= 1.0 ? t : linear;
}

// Where the wave crossed zero going up (or down) last, between sample k - 1
// and k of `x` (x[-1] being `before`), searching back from `from`: k, or
// none when it did not within these samples.
template <bool kUp>
std::optional<std::size_t> LastCrossing(const float* x, float before, std::size_t from) {
  for (std::size_t k = from + 1; k-- > 0;) {
    const float earlier = k == 0 ? before : x[k - 1];
    if ((x[k] >= 0.0f) == kUp && (earlier < 0.0f) == kUp) return k;
  }
  return std::nullopt;
}

std::optional<std::size_t> LastCrossing(const float* x, float before, std::size_t from, bool up) {
  return up ? LastCrossing<true>(x, before, from) : LastCrossing<false>(x, before, from);
}

// Where exactly that crossing lies, in samples from x[0] (x[-2] being `before2`).
// Inlined into each caller, which both compilers left to a call: it runs
// for nearly every half-cycle (measured: 2 % to 4 % faster natively, 1.5 %
// in WebAssembly).
[[gnu::always_inline]] inline double PlaceCrossing(const float* x, float before2, float before,
                                                   std::size_t k, std::size_t length) {
  const float earlier = k == 0 ? before : x[k - 1];
  // The sample after is needed; at a stretch's very end it has not come.
  if (k + 1 < length) {
    const float first = k == 0 ? before2 : k == 1 ? before : x[k - 2];
    return static_cast<double>(k) - 1.0 + CubicZero(first, earlier, x[k], x[k + 1]);
  }
  return static_cast<double>(k) - 1.0 + earlier / (earlier - x[k]);
}

}  // namespace

void HalfCycleDetector::LookAtStretch(const float* samples, std::size_t length,
                                      std::vector<HalfCycle>& halfCycles) {
  // Working copies: the compiler keeps them in registers, which it cannot
  // do for members the stores might alias.
  Biquad highPass = highPass_;
  Biquad lowPass = lowPass_;
  // Filtering first, in a loop of its own; the level is taken once per
  // stretch, not per sample. The filters' chain of dependent steps sets the
  // pace of this loop: the peak and the energy come free within it.
  float filtered[kStretch];
  float peak = 0.0f;
  float energy = 0.0f;
  for (std::size_t i = 0; i < length; ++i) {
    const float y = lowPass.Process(highPass.Process(samples[i]));
    filtered[i] = y;
    peak = std::max(peak, std::fabs(y));
    energy += y * y;
  }
  highPass.FlushTiny();
  lowPass.FlushTiny();
  highPass_ = highPass;
  lowPass_ = lowPass;
  energy_ += energy;
  const std::size_t mask = recent_.size() - 1;
  const std::size_t at = written_ & mask;
  if (at + length <= recent_.size()) {
    CopyStretch(filtered, length, recent_.data() + at);
  } else {
    for (std::size_t i = 0; i < length; ++i) recent_[(written_ + i) & mask] = filtered[i];
  }
  written_ += length;
  envelope_ = std::max(peak, envelope_ * stretchDecay_);
  if (envelope_ < 1e-20f) envelope_ = 0.0f;
  const float margin = kMarginShare * envelope_;

  // The side changes where the wave goes past the margin: found by a plain
  // scan; the zero crossing that began the change is then looked for just
  // before it (the last one of that direction, in this stretch or before).
  const double base = sampleCount_;
  std::size_t i = 0;
  while (i < length) {
    std::size_t j = i;
    if (side_ > 0) {
      while (j < length && !(filtered[j] < -margin)) ++j;
    } else if (side_ < 0) {
      while (j < length && !(filtered[j] > margin)) ++j;
    } else {
      while (j < length && !(filtered[j] > margin || filtered[j] < -margin)) ++j;
    }
    if (j == length) break;
    const int now = filtered[j] > margin ? 1 : -1;
    const bool up = now > 0;
    double& last = up ? lastUpCrossing_ : lastDownCrossing_;
    if (const auto k = LastCrossing(filtered, previous_, j, up)) {
      last = base + PlaceCrossing(filtered, previous2_, previous_, *k, length);
      (up ? upPending_ : downPending_) = false;
    } else if (up ? upPending_ : downPending_) {
      PlaceLastCrossing(up);
    }
    const double crossing = last;
    if (side_ != 0 && lastCrossing_ >= 0.0 && crossing > lastCrossing_) {
      // Field by field: a copy of a whole one, just written in parts, would
      // wait for those parts to reach the cache.
      HalfCycle& halfCycle = halfCycles.emplace_back();
      halfCycle.start = (lastCrossing_ - delay_) * samplePeriod_;
      halfCycle.end = (crossing - delay_) * samplePeriod_;
      halfCycle.level = peak;
    }
    lastCrossing_ = crossing;
    side_ = now;
    i = j + 1;
  }
  // The last crossings of the stretch, for the changes still to come: this
  // stretch is kept and they are looked for only when a change in the next
  // one finds none of its own (rarely: a stretch holds several half-cycles).
  // A stretch kept from before still counts where this one has no crossing
  // of that direction; it is forgotten now, so its crossing is placed first.
  if (length > 0) {
    if (upPending_) PlaceLastCrossing(true);
    if (downPending_) PlaceLastCrossing(false);
    upPending_ = downPending_ = true;
    CopyStretch(filtered, length, kept_.samples);
    kept_.length = length;
    kept_.base = base;
    kept_.before2 = previous2_;
    kept_.before = previous_;
    previous2_ = length > 1 ? filtered[length - 2] : previous_;
    previous_ = filtered[length - 1];
  }
  sampleCount_ = base + static_cast<double>(length);
}

void HalfCycleDetector::PlaceLastCrossing(bool up) {
  bool& pending = up ? upPending_ : downPending_;
  pending = false;
  if (kept_.length == 0) return;
  if (const auto k = LastCrossing(kept_.samples, kept_.before, kept_.length - 1, up)) {
    (up ? lastUpCrossing_ : lastDownCrossing_) =
        kept_.base + PlaceCrossing(kept_.samples, kept_.before2, kept_.before, *k, kept_.length);
  }
}

}  // namespace vellmor::tape

namespace vellmor::tape {

bool HalfCycleDetector::Holds(double first, double last) const {
  return !(first < 0.0 || last >= static_cast<double>(written_) ||
           static_cast<double>(written_) - first > static_cast<double>(recent_.size()));
}

bool HalfCycleDetector::ToneEnergies(double start, double end, double highHz, double lowHz,
                                     double& high, double& low) const {
  // Each sample stands for the time from half a sample before it to half a
  // sample after: the two at the window's ends count for the share of that
  // time inside it, so that a window a few samples long (a third of a bit at
  // Hypertape 6x) is as long as asked, not rounded to whole samples.
  const double from = start * sampleRate_ + delay_;
  const double to = end * sampleRate_ + delay_;
  const double first = std::floor(from + 0.5);
  const double last = std::floor(to + 0.5);
  if (to - from < 1.0 || !Holds(first, last)) return false;
  const std::size_t mask = recent_.size() - 1;
  // Each tone's correlation by Goertzel's recurrence: one product a sample
  // and tone, the phase worked in only at the end. The samples on the
  // window's ends count for their share.
  const double stepHigh = 2.0 * kPi * highHz / sampleRate_;
  const double stepLow = 2.0 * kPi * lowHz / sampleRate_;
  const double twiceCosHigh = 2.0 * std::cos(stepHigh);
  const double twiceCosLow = 2.0 * std::cos(stepLow);
  double high1 = 0.0, high2 = 0.0, low1 = 0.0, low2 = 0.0;
  const auto firstSample = static_cast<std::uint64_t>(first);
  const auto lastSample = static_cast<std::uint64_t>(last);
  const auto feed = [&](double x) {
    const double high0 = x + twiceCosHigh * high1 - high2;
    high2 = high1;
    high1 = high0;
    const double low0 = x + twiceCosLow * low1 - low2;
    low2 = low1;
    low1 = low0;
  };
  const auto shareOf = [&](std::uint64_t n) {
    const double middle = static_cast<double>(n);
    return std::min(to, middle + 0.5) - std::max(from, middle - 0.5);
  };
  feed(shareOf(firstSample) * recent_[firstSample & mask]);
  for (std::uint64_t n = firstSample + 1; n < lastSample; ++n) feed(recent_[n & mask]);
  if (lastSample > firstSample) feed(shareOf(lastSample) * recent_[lastSample & mask]);
  // |sum x_n e^(-i w n)|^2 from the recurrence's last two values.
  const auto power = [](double s1, double s2, double twiceCos) {
    return s1 * s1 + s2 * s2 - twiceCos * s1 * s2;
  };
  const double sumHigh = power(high1, high2, twiceCosHigh);
  const double sumLow = power(low1, low2, twiceCosLow);
  // Per sample, so that windows of any length compare: a full-scale tone
  // gives about 0.25.
  const double count = to - from;
  high = sumHigh / (count * count);
  low = sumLow / (count * count);
  return true;
}

}  // namespace vellmor::tape
