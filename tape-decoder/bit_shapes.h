// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>

namespace vellmor::tape {

// The sound of a bit written as a zero and as a one, as this recording
// gives it, learnt from the record's own leader (its SYNs are bits known in
// advance): the fits then follow the tape's own wave, whatever wrote it
// (the sine tones of an encoder, a KIM-1's square wave through a dull head)
// and whatever the deck did to the tones' phases.
class BitShapes {
 public:
  // Where a bit's sound is looked at: evenly over its three thirds with the
  // last third of the bit before (always the low tone) and the first of the
  // next (always the high tone).
  static constexpr std::size_t kPointsPerThird = 8;
  static constexpr std::size_t kPoints = 5 * kPointsPerThird;
  using Sound = std::array<float, kPoints>;

  // A bit of the leader, its value and the one before it known (a dull
  // head carries some of the bit before into the bit).
  void Learn(bool oneBefore, bool one, const Sound& sound);
  // Enough of both values heard for the shapes to stand above the hiss.
  [[nodiscard]] bool ready() const noexcept;
  // How well a bit's sound fits each value: its squared correlation with
  // each shape and the shape turned by 90 degrees, per unit of the shape's
  // energy. So a bit after an odd number of ones (the same sound upside
  // down) fits as well, and so does a bit the clock times a little early
  // or late, which turns its tones.
  void Fit(bool oneBefore, const Sound& sound, double& zero, double& one) const;
  void Forget();

 private:
  void Turn(std::size_t index);

  // Indexed by the bit before's value times two plus the bit's.
  Sound shape_[4] = {};
  Sound turned_[4] = {};  // each shape's every component 90 degrees on
  double energy_[4] = {};  // of each shape
  int learnt_[4] = {};
  // For the fits, by the bit before's value: at each point, the zero's
  // shape and its turn, then the one's, side by side.
  std::array<float, 4> fitted_[2][kPoints] = {};
};

}  // namespace vellmor::tape
