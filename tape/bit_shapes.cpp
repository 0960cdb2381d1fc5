// SPDX-License-Identifier: MIT
#include "bit_shapes.h"

#include <cmath>

namespace vellmor::tape {
namespace {

// Bits a shape is made of before it is used: each of the four pairs comes
// once or more in every SYN, so the leader's first 16 give enough for the
// hiss to sink 12 dB and more below the bit's own.
constexpr int kBitsToUse = 16;

double Dot(const BitShapes::Sound& a, const BitShapes::Sound& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < BitShapes::kPoints; ++i) sum += double{a[i]} * b[i];
  return sum;
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

void BitShapes::Turn(std::size_t value) {
  // Through the shape's spectrum: each component's sine becomes its
  // cosine. Done only while the leader is learnt.
  constexpr std::size_t n = kPoints;
  const Sound& shape = shape_[value];
  Sound& turned = turned_[value];
  turned.fill(0.0f);
  for (std::size_t k = 1; 2 * k < n; ++k) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double angle = 2.0 * kPi * double(k * i % n) / n;
      re += shape[i] * std::cos(angle);
      im -= shape[i] * std::sin(angle);
    }
    // X_k e^{i w i} + conj: 2 (re cos - im sin); turned: 2 (re sin + im cos).
    for (std::size_t i = 0; i < n; ++i) {
      const double angle = 2.0 * kPi * double(k * i % n) / n;
      turned[i] += static_cast<float>(2.0 / n * (re * std::sin(angle) + im * std::cos(angle)));
    }
  }
}

void BitShapes::Learn(bool oneBefore, bool one, const Sound& sound) {
  const std::size_t index = (oneBefore ? 2 : 0) + (one ? 1 : 0);
  Sound& shape = shape_[index];
  // Summed the right way up: the first one heard sets which way that is.
  const float sign = learnt_[index] > 0 && Dot(shape, sound) < 0.0 ? -1.0f : 1.0f;
  for (std::size_t i = 0; i < kPoints; ++i) shape[i] += sign * sound[i];
  energy_[index] = Dot(shape, shape);
  ++learnt_[index];
  if (learnt_[index] >= kBitsToUse) Turn(index);
}

bool BitShapes::ready() const noexcept {
  for (const int learnt : learnt_) {
    if (learnt < kBitsToUse) return false;
  }
  return true;
}

void BitShapes::Fit(bool oneBefore, const Sound& sound, double& zero, double& one) const {
  const auto fit = [&](std::size_t index) {
    const double straight = Dot(shape_[index], sound);
    const double turned = Dot(turned_[index], sound);
    return energy_[index] > 0.0 ? (straight * straight + turned * turned) / energy_[index] : 0.0;
  };
  const std::size_t before = oneBefore ? 2 : 0;
  zero = fit(before);
  one = fit(before + 1);
}

void BitShapes::Forget() { *this = BitShapes(); }

}  // namespace vellmor::tape
