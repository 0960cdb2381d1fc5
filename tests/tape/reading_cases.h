// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "degrade.h"

namespace vellmor::testing {

// One row of "how well it must read": a way of playing a record badly.
// What reading a case gives today.
enum class Outcome {
  Exact,          // every byte right, none doubted
  Doubted,        // every byte right; bytes in the dips are doubted, rightly
};

struct ReadingCase {
  std::string name;  // a readable test name: letters, digits and underscores
  Source source = Source::Sine;
  tape::TapeSpeed speed = tape::TapeSpeed::Normal;
  int sampleRate = 44100;
  std::function<Samples(const tape::Record&, tape::TapeSpeed, int sampleRate)> play;
  Outcome outcome = Outcome::Exact;
};

// Test output names the case, not its bytes.
inline void PrintTo(const ReadingCase& reading, std::ostream* out) { *out << reading.name; }

// Every case, at normal speed and Hypertape 3x (and the few that are
// normal speed only), for the tests and the quality benchmark alike; each
// from both sources, the square wave's named "square_...".
[[nodiscard]] std::vector<ReadingCase> ReadingCases();

// The record played cleanly at constant speed.
[[nodiscard]] Samples PlayClean(const tape::Record& record, tape::TapeSpeed speed, int sampleRate,
                                Source source = Source::Sine);

}  // namespace vellmor::testing
