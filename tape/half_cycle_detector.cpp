#include "half_cycle_detector.h"

#include <algorithm>
#include <cmath>

namespace vellmor::tape {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The tones lie between 2.1 and 4.2 kHz even 12 % off speed; the band keeps
// them with room for the edges of the shortest Hypertape bursts.
constexpr double kBandLowHz = 1000.0;
constexpr double kBandHighHz = 7000.0;
// The margin a crossing must clear, as a share of the recent peak level.
constexpr float kMarginShare = 0.15f;
// The peak level forgets within a few milliseconds, so a dropout or a quieter
// stretch is followed at once.
constexpr double kEnvelopeSeconds = 0.004;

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
    : sampleRate_(sampleRate),
      highPass_(Biquad::HighPass(kBandLowHz, sampleRate)),
      lowPass_(Biquad::LowPass(std::min(kBandHighHz, 0.42 * sampleRate), sampleRate)),
      envelopeDecay_(static_cast<float>(std::exp(-1.0 / (kEnvelopeSeconds * sampleRate)))) {}

void HalfCycleDetector::Feed(const float* samples, std::size_t count,
                             std::vector<HalfCycle>& halfCycles) {
  for (std::size_t i = 0; i < count; ++i, sampleCount_ += 1.0) {
    const float raw = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    const float x = lowPass_.Process(highPass_.Process(raw));
    const float magnitude = std::fabs(x);
    envelope_ = std::max(magnitude, envelope_ * envelopeDecay_);

    // Where the wave actually crossed zero, between this sample and the last.
    if ((previous_ < 0.0f) != (x < 0.0f)) {
      const double crossing = sampleCount_ - 1.0 + previous_ / (previous_ - x);
      (x >= 0.0f ? lastUpCrossing_ : lastDownCrossing_) = crossing;
    }
    previous_ = x;

    const float margin = kMarginShare * envelope_;
    int side = side_;
    if (x > margin && side_ != 1) side = 1;
    if (x < -margin && side_ != -1) side = -1;
    if (side == side_ || magnitude == 0.0f) continue;
    const double crossing = side > 0 ? lastUpCrossing_ : lastDownCrossing_;
    if (side_ != 0 && lastCrossing_ >= 0.0 && crossing > lastCrossing_) {
      halfCycles.push_back({lastCrossing_ / sampleRate_, crossing / sampleRate_});
    }
    lastCrossing_ = crossing;
    side_ = side;
  }
}

}  // namespace vellmor::tape
