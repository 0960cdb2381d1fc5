// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <complex>

#include "half_cycle_detector.h"

namespace vellmor::tape {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A stretch of a bit as written: a tone whose phase runs linearly from
// `phase` at `from` (seconds into the bit) over `slope` radians a second.
struct Piece {
  double from;
  double to;
  double phase;
  double slope;
};

}  // namespace

bool HalfCycleDetector::BitFits(double start, double end, double highHz, double lowHz,
                                double& zero, double& one) const {
  const double length = end - start;
  const double third = length / 3.0;
  if (third <= 0.0) return false;
  // Whole half-cycles of each tone in a third, as the encoder writes them:
  // the wave is continuous, so each value is one phase path through the
  // whole bit, and the next bit's first third (always the high tone)
  // continues it.
  const double highHalves = std::max(1.0, std::round(2.0 * highHz * third));
  const double lowHalves = std::max(1.0, std::round(2.0 * lowHz * third));
  const double high = highHalves * kPi / third;  // radians a second
  const double low = lowHalves * kPi / third;
  const Piece zeroPath[] = {{0.0, 2.0 * third, 0.0, high},
                            {2.0 * third, length, 2.0 * highHalves * kPi, low},
                            {length, length + third, (2.0 * highHalves + lowHalves) * kPi, high}};
  const Piece onePath[] = {{0.0, third, 0.0, high},
                           {third, length, highHalves * kPi, low},
                           {length, length + third, (highHalves + 2.0 * lowHalves) * kPi, high}};

  const double from = start * sampleRate_ + delay_;
  double to = (end + third) * sampleRate_ + delay_;
  const double first = std::floor(from + 0.5);
  double last = std::floor(to + 0.5);
  if (last >= static_cast<double>(written_)) {
    // The next bit is not heard yet (the sound ends): this bit alone.
    to = end * sampleRate_ + delay_;
    last = std::floor(to + 0.5);
  }
  if (first < 0.0 || to - from < 1.0 || last >= static_cast<double>(written_) ||
      static_cast<double>(written_) - first > static_cast<double>(recent_.size())) {
    return false;
  }
  const std::size_t mask = recent_.size() - 1;
  const auto fit = [&](const Piece (&path)[3]) {
    std::complex<double> sum = 0.0;
    for (const Piece& piece : path) {
      const double pieceFrom = std::max(from, (start + piece.from) * sampleRate_ + delay_);
      const double pieceTo = std::min(to, (start + piece.to) * sampleRate_ + delay_);
      if (pieceTo <= pieceFrom) continue;
      const double step = piece.slope / sampleRate_;
      const std::complex<double> turn(std::cos(step), -std::sin(step));
      const double firstMiddle = std::floor(pieceFrom + 0.5);
      const double at = (firstMiddle - delay_) / sampleRate_ - start;
      const double phase = piece.phase + piece.slope * (at - piece.from);
      std::complex<double> rotor(std::cos(phase), -std::sin(phase));
      for (double middle = firstMiddle; middle - 0.5 < pieceTo; middle += 1.0) {
        const double share = std::min(pieceTo, middle + 0.5) - std::max(pieceFrom, middle - 0.5);
        if (share > 0.0) sum += share * recent_[static_cast<std::uint64_t>(middle) & mask] * rotor;
        rotor *= turn;
      }
    }
    return std::norm(sum);
  };
  const double count = to - from;
  zero = fit(zeroPath) / (count * count);
  one = fit(onePath) / (count * count);
  return true;
}

}  // namespace vellmor::tape
