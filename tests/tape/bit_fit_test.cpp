// SPDX-License-Identifier: MIT
// Matching a bit against the two ways it can be written: at Hypertape 6x a
// third is too short for the tones' energies alone, and the decoder reads
// each bit from how well its sound follows a zero's or a one's phase path.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_encoder.h"
#include "cassette_format.h"
#include "degrade.h"
#include "bit_shapes.h"
#include "half_cycle_detector.h"

namespace vellmor::testing {
namespace {

using tape::kHighTone;
using tape::kLowTone;

constexpr int kRate = 44100;
constexpr double kSilence = 0.01;
const std::vector<std::uint8_t> kCharacters{0x00, 0xFF, 0xA5, 0x3C, 0x16};

struct WrittenBit {
  bool one;
  double start;
  double end;
};

// The characters at Hypertape 6x, and where each bit lies (as the encoder
// writes them: three high half-cycles and two low make a third).
Samples Play(std::vector<WrittenBit>& bits) {
  tape::EncoderSettings settings;
  settings.sampleRate = kRate;
  settings.speed = tape::TapeSpeed::Hypertape6;
  Samples samples;
  tape::AudioEncoder encoder(settings, [&samples](const float* block, std::size_t count) {
    samples.insert(samples.end(), block, block + count);
  });
  encoder.Silence(kSilence);
  encoder.Characters(kCharacters);
  encoder.Silence(kSilence);
  encoder.Flush();
  const double highThird = 3 * 0.5 / kHighTone;
  const double lowThird = 2 * 0.5 / kLowTone;
  double at = kSilence;
  for (const std::uint8_t character : kCharacters) {
    for (int i = 0; i < 8; ++i) {
      const bool one = (character >> i) & 1;
      const double length = one ? highThird + 2 * lowThird : 2 * highThird + lowThird;
      bits.push_back({one, at, at + length});
      at += length;
    }
  }
  return samples;
}

// Feeds every sample to the detector, so that it holds them all for the bit fits.
void HearAll(tape::HalfCycleDetector& detector, const Samples& samples) {
  std::vector<tape::HalfCycle> halfCycles;
  const float* next = samples.data();
  std::size_t left = samples.size();
  do {
    halfCycles.clear();
    const std::size_t taken = detector.Feed(next, left, halfCycles);
    next += taken;
    left -= taken;
  } while (left > 0 || !halfCycles.empty());
  detector.Flush(halfCycles);
}

// (one - zero) / (one + zero) for each bit, as the detector hears the samples.
std::vector<double> Contrasts(const Samples& samples, const std::vector<WrittenBit>& bits) {
  tape::HalfCycleDetector detector(kRate);
  HearAll(detector, samples);
  std::vector<double> contrasts;
  for (const WrittenBit& bit : bits) {
    double zero = 0.0;
    double one = 0.0;
    EXPECT_TRUE(detector.BitFits(bit.start, bit.end, kHighTone, kLowTone, zero, one));
    contrasts.push_back(zero + one > 0.0 ? (one - zero) / (one + zero) : 0.0);
  }
  return contrasts;
}

struct FitCase {
  std::string name;
  void (*degrade)(Samples&);
};

void PrintTo(const FitCase& fit, std::ostream* out) { *out << fit.name; }

class BitFitTest : public ::testing::TestWithParam<FitCase> {};

// Each bit fits its own value far better than the other, whatever phase the
// tape gives the tones (the shifted phase is the tape's own, the dull head
// turns the two tones by different angles).
TEST_P(BitFitTest, EachBitFitsTheValueWritten) {
  std::vector<WrittenBit> bits;
  Samples samples = Play(bits);
  GetParam().degrade(samples);
  const std::vector<double> contrasts = Contrasts(samples, bits);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    SCOPED_TRACE("bit " + std::to_string(i));
    if (bits[i].one) {
      EXPECT_GT(contrasts[i], 0.5);
    } else {
      EXPECT_LT(contrasts[i], -0.5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hypertape6, BitFitTest,
    ::testing::Values(FitCase{"clean", [](Samples&) {}},
                      FitCase{"phase_90", [](Samples& s) { ShiftPhase90(s, kRate); }},
                      FitCase{"dull_head_1800_hz", [](Samples& s) { LowPass2(s, 1800, kRate); }},
                      FitCase{"quiet_and_offset", [](Samples& s) {
                                Scale(s, 0.01f);
                                AddOffset(s, 0.002f);
                              }}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// The shapes learnt from a leader of SYNs: a square wave (as the KIM-1
// writes it: 45 % duty, an RC of 30 us) behind a head duller than the
// table's, and the sine tones shifted by 90 degrees, are read by what the
// recording shows, whatever the encoder's own phase path would say.
struct ShapeCase {
  std::string name;
  Source source;
  void (*degrade)(Samples&);
};

void PrintTo(const ShapeCase& shape, std::ostream* out) { *out << shape.name; }

class BitShapesTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BitShapesTest, LearntFromTheLeaderEachBitFitsTheValueWritten) {
  const ShapeCase& shape = GetParam();
  std::vector<std::uint8_t> characters(40, tape::kSyn);
  for (const std::uint8_t character : kCharacters) characters.push_back(character);
  Samples samples;
  tape::AudioEncoder encoder(WrittenBy(shape.source, tape::TapeSpeed::Hypertape6, kRate),
                             [&samples](const float* block, std::size_t count) {
                               samples.insert(samples.end(), block, block + count);
                             });
  encoder.Silence(kSilence);
  encoder.Characters(characters);
  encoder.Silence(kSilence);
  encoder.Flush();
  shape.degrade(samples);
  tape::HalfCycleDetector detector(kRate);
  HearAll(detector, samples);

  // The bits as written, with the one before each.
  struct Bit {
    bool before, one;
    double start, end;
  };
  std::vector<Bit> bits;
  double at = kSilence;
  bool before = false;
  for (const std::uint8_t character : characters) {
    for (int i = 0; i < 8; ++i) {
      const bool one = (character >> i) & 1;
      const double length = one ? 3 * 0.5 / kHighTone + 4 * 0.5 / kLowTone : 6 * 0.5 / kHighTone + 2 * 0.5 / kLowTone;
      bits.push_back({before, one, at, at + length});
      before = one;
      at += length;
    }
  }
  tape::BitShapes shapes;
  const std::size_t leaderBits = 8 * 40;
  for (std::size_t i = 8; i < leaderBits && !shapes.ready(); ++i) {
    tape::BitShapes::Sound sound;
    ASSERT_TRUE(detector.BitSound(bits[i].start, bits[i].end, sound));
    shapes.Learn(bits[i].before, bits[i].one, sound);
  }
  ASSERT_TRUE(shapes.ready());
  for (std::size_t i = leaderBits; i < bits.size(); ++i) {
    SCOPED_TRACE("bit " + std::to_string(i - leaderBits));
    tape::BitShapes::Sound sound;
    ASSERT_TRUE(detector.BitSound(bits[i].start, bits[i].end, sound));
    double zero = 0.0;
    double one = 0.0;
    shapes.Fit(bits[i].before, sound, zero, one);
    const double contrast = (one - zero) / (one + zero);
    if (bits[i].one) {
      EXPECT_GT(contrast, 0.5);
    } else {
      EXPECT_LT(contrast, -0.5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hypertape6, BitShapesTest,
    ::testing::Values(ShapeCase{"sine_clean", Source::Sine, [](Samples&) {}},
                      ShapeCase{"sine_phase_90", Source::Sine, [](Samples& s) { ShiftPhase90(s, kRate); }},
                      ShapeCase{"square_clean", Source::Square, [](Samples&) {}},
                      ShapeCase{"square_dull_head_1500_hz", Source::Square,
                                [](Samples& s) { LowPass2(s, 1500, kRate); }}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// The samples the detector no longer holds (or has not heard) give no answer.
TEST(BitFit, NothingForSoundNotHeld) {
  std::vector<WrittenBit> bits;
  const Samples samples = Play(bits);
  tape::HalfCycleDetector detector(kRate);
  double zero = 0.0;
  double one = 0.0;
  EXPECT_FALSE(detector.BitFits(bits[0].start, bits[0].end, kHighTone, kLowTone, zero, one));
  EXPECT_FALSE(detector.BitFits(-0.01, 0.0, kHighTone, kLowTone, zero, one));
}

}  // namespace
}  // namespace vellmor::testing
