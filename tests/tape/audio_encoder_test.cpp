// SPDX-License-Identifier: MIT
// The encoder's sound: the tones and timings the KIM-1 loader expects, with
// no jump in the wave anywhere.

#include <gtest/gtest.h>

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
