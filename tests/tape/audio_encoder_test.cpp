// SPDX-License-Identifier: MIT
// The encoder's sound: the tones and timings the KIM-1 loader expects, with
// no jump in the wave anywhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_encoder.h"
#include "cassette_format.h"
#include "degrade.h"

namespace vellmor::testing {
namespace {

using tape::TapeSpeed;

struct EncoderCase {
  std::string name;
  TapeSpeed speed;
  int rate;
  double bitMilliseconds;  // a 0 bit: two thirds high, one low
};

void PrintTo(const EncoderCase& c, std::ostream* out) { *out << c.name; }

class EncoderTest : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderTest, TimingsAndContinuity) {
  const EncoderCase& c = GetParam();
  const tape::Record record = SampleRecord(8);
  tape::EncoderSettings settings;
  settings.speed = c.speed;
  settings.sampleRate = c.rate;
  const Samples samples = tape::EncodeRecording(record, settings);

  // A second of silence on each side, exactly.
  const auto second = static_cast<std::size_t>(c.rate);
  for (std::size_t i = 0; i < second; ++i) ASSERT_EQ(samples[i], 0.0f) << i;
  for (std::size_t i = samples.size() - second + 1; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << i;

  // Every character as the loader counts it: bits of one length whatever their value.
  const auto characters = tape::CassetteCharacters(record);
  ASSERT_EQ(characters.size(), 100u + 1 + 2 * (3 + 8) + 1 + 4 + 2);
  double seconds = 0.0;
  const tape::ThirdLength third = tape::ThirdLengthAt(c.speed);
  for (const std::uint8_t character : characters) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool one = (character >> bit) & 1;
      seconds += (one ? third.highHalfCycles : 2 * third.highHalfCycles) / (2 * tape::kHighTone) +
                 (one ? 2 * third.lowHalfCycles : third.lowHalfCycles) / (2 * tape::kLowTone);
    }
  }
  EXPECT_NEAR(double(samples.size()) / c.rate, seconds + 2.0, 2.0 / c.rate);
  // A 0 bit lasts what the format says.
  EXPECT_NEAR((2 * third.highHalfCycles / (2 * tape::kHighTone) + third.lowHalfCycles / (2 * tape::kLowTone)) * 1000,
              c.bitMilliseconds, 0.01);

  // Continuous: no step larger than the high tone's steepest slope allows.
  const double steepest = settings.peak * 2 * M_PI * tape::kHighTone / c.rate * 1.001;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    ASSERT_LE(std::fabs(samples[i] - samples[i - 1]), steepest) << "at sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, EncoderTest,
                         ::testing::Values(EncoderCase{"normal_44100", TapeSpeed::Normal, 44100, 7.365},
                                           EncoderCase{"normal_11025", TapeSpeed::Normal, 11025, 7.365},
                                           EncoderCase{"hypertape2_48000", TapeSpeed::Hypertape2, 48000, 3.682},
                                           EncoderCase{"hypertape3_44100", TapeSpeed::Hypertape3, 44100, 2.455},
                                           EncoderCase{"hypertape6_96000", TapeSpeed::Hypertape6, 96000, 1.227}),
                         [](const auto& info) { return info.param.name; });

// The square wave the KIM-1's port writes: the same timing as the sine
// (whole half-cycles, so every bit as long), high for the duty cycle's share
// of each cycle; without a rise, every sample is full high or low except
// the one an edge falls in.
TEST(SquareWave, DutyCycleAndEdges) {
  const tape::Record record = SampleRecord(8);
  for (const double duty : {0.5, 0.45, 0.55}) {
    SCOPED_TRACE(duty);
    tape::EncoderSettings settings;
    settings.speed = TapeSpeed::Normal;
    settings.square = true;
    settings.dutyCycle = duty;
    const Samples samples = tape::EncodeRecording(record, settings);
    const Samples sine = tape::EncodeRecording(record, tape::EncoderSettings{});
    EXPECT_LE(std::fabs(double(samples.size()) - double(sine.size())), 1.0);
    std::size_t between = 0;
    std::size_t sounding = 0;
    double sum = 0.0;
    for (const float s : samples) {
      if (s == 0.0f) continue;
      ++sounding;
      sum += s;
      between += s != settings.peak && s != -settings.peak;
    }
    // The mean is (duty - (1 - duty)) of the peak.
    EXPECT_NEAR((sum / double(sounding) / settings.peak + 1.0) / 2.0, duty, 0.002);
    // At most one sample between levels per edge: the normal-speed tones
    // hold 12 and 18 samples a cycle, two edges each.
    EXPECT_LT(double(between) / double(sounding), 2.0 / 12.0);
  }
}

// A slow rise (an RC) rounds the edges: no sample jumps by more than the
// RC lets the wave move in one sample, and the level still reaches the peak.
TEST(SquareWave, SlowRiseRoundsTheEdges) {
  tape::EncoderSettings settings;
  settings.square = true;
  settings.riseSeconds = 50e-6;
  const Samples samples = tape::EncodeRecording(SampleRecord(8), settings);
  const double step = 2.0 * settings.peak * (1.0 - std::exp(-1.0 / (settings.riseSeconds * settings.sampleRate)));
  float peak = 0.0f;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    ASSERT_LE(std::fabs(samples[i] - samples[i - 1]), step * 1.001) << "at sample " << i;
    peak = std::max(peak, samples[i]);
  }
  EXPECT_GT(peak, 0.95f * settings.peak);
}

TEST(CassetteFormatTest, RecordCharactersAndChecksum) {
  tape::Record record;
  record.id = 0x01;
  record.address = 0x2000;
  record.data = {0xA9, 0xFF};
  const auto characters = tape::CassetteCharacters(record);
  const std::string after(characters.begin() + 100, characters.end());
  // 00 + 20 + A9 + FF = 0x01C8; the ID is not summed.
  EXPECT_EQ(after, std::string("*010020A9FF/C801") + "\x04\x04");
  EXPECT_EQ(tape::CassetteChecksum(0x2000, record.data), 0x01C8);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(characters[i], 0x16);
}

}  // namespace
}  // namespace vellmor::testing
