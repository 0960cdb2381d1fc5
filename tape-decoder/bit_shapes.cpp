// SPDX-License-Identifier: MIT
#include "bit_shapes.h"

#include <cmath>
#include <cstring>

namespace vellmor::tape {
namespace {

// Bits a shape is made of before it is used: each of the four pairs comes
// once or more in every SYN, so the leader's first 16 give enough for the
// hiss to sink 12 dB and more below the bit's own.
constexpr int kBitsToUse = 16;
// And the most: the hiss is then 18 dB and more below the bit's own, and
// the shapes stay as they are for the rest of the record.
constexpr int kBitsToKeep = 64;

double Dot(const BitShapes::Sound& a, const BitShapes::Sound& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < BitShapes::kPoints; ++i) sum += double{a[i]} * b[i];
  return sum;
}

constexpr double kPi = 3.14159265358979323846;

// Turning a shape's every component by 90 degrees is linear: a matrix,
// worked out once through the spectrum (each component's sine becomes its
// cosine).
const std::array<float, BitShapes::kPoints * BitShapes::kPoints>& TurningMatrix() {
  static const auto matrix = [] {
    constexpr std::size_t n = BitShapes::kPoints;
    std::array<float, n * n> m{};
    for (std::size_t j = 0; j < n; ++j) {      // the unit shape at point j
      for (std::size_t k = 1; 2 * k < n; ++k) {
        const double re = std::cos(2.0 * kPi * double(k * j % n) / n);
        const double im = -std::sin(2.0 * kPi * double(k * j % n) / n);
        for (std::size_t i = 0; i < n; ++i) {
          const double angle = 2.0 * kPi * double(k * i % n) / n;
          m[i * n + j] += static_cast<float>(2.0 / n * (re * std::sin(angle) + im * std::cos(angle)));
        }
      }
    }
    return m;
  }();
  return matrix;
}

}  // namespace

void BitShapes::Turn(std::size_t index) {
  const auto& matrix = TurningMatrix();
  for (std::size_t i = 0; i < kPoints; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < kPoints; ++j) sum += double{matrix[i * kPoints + j]} * shape_[index][j];
    turned_[index][i] = static_cast<float>(sum);
  }
  const std::size_t before = index / 2;
  const std::size_t side = 2 * (index % 2);
  for (std::size_t i = 0; i < kPoints; ++i) {
    fitted_[before][i][side] = shape_[index][i];
    fitted_[before][i][side + 1] = turned_[index][i];
  }
}

void BitShapes::Learn(bool oneBefore, bool one, const Sound& sound) {
  const std::size_t index = (oneBefore ? 2 : 0) + (one ? 1 : 0);
  if (learnt_[index] >= kBitsToKeep) return;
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
  // The four correlations side by side, a vector's worth at each point
  // (written as one: left to itself the compiler vectorises along the
  // points and then sums each correlation one lane at a time).
  using Lanes = float __attribute__((vector_size(16)));
  const std::size_t before = oneBefore ? 1 : 0;
  Lanes lanes = {0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < kPoints; ++i) {
    Lanes shapes;
    std::memcpy(&shapes, fitted_[before][i].data(), sizeof shapes);
    lanes += shapes * sound[i];
  }
  float sums[4];
  std::memcpy(sums, &lanes, sizeof sums);
  const std::size_t zeroIndex = 2 * before;
  const double zeroFit = double{sums[0]} * sums[0] + double{sums[1]} * sums[1];
  const double oneFit = double{sums[2]} * sums[2] + double{sums[3]} * sums[3];
  zero = energy_[zeroIndex] > 0.0 ? zeroFit / energy_[zeroIndex] : 0.0;
  one = energy_[zeroIndex + 1] > 0.0 ? oneFit / energy_[zeroIndex + 1] : 0.0;
}

void BitShapes::Forget() { *this = BitShapes(); }

}  // namespace vellmor::tape
