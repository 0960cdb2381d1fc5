// SPDX-License-Identifier: MIT
// Round trips: a record encoded, played badly in one of the ways a cassette
// suffers (fixed seeds), decoded; every byte must come back.

#include <gtest/gtest.h>

#include "audio_decoder.h"
#include "reading_cases.h"

namespace vellmor::testing {
namespace {

using tape::AudioDecoder;
using tape::Record;

std::vector<Record> Decode(const Samples& samples, int rate) {
  AudioDecoder decoder(rate, "tape.wav");
  // Odd block sizes: nothing may depend on where blocks end.
  for (std::size_t done = 0; done < samples.size(); done += 1777) {
    decoder.Feed(samples.data() + done, std::min<std::size_t>(1777, samples.size() - done));
  }
  decoder.Finish();
  return decoder.TakeRecords();
}

class ReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingTest, EveryByteComesBack) {
  const ReadingCase& reading = GetParam();
  const Record record = SampleRecord(256, 0x42, 0x2100, 3);
  const Samples samples = reading.play(record, reading.speed, reading.sampleRate);
  const std::vector<Record> found = Decode(samples, reading.sampleRate);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, 0x42);
  EXPECT_EQ(found[0].address, 0x2100);
  EXPECT_EQ(found[0].data, record.data);
  EXPECT_TRUE(found[0].checksumGood);
  EXPECT_TRUE(found[0].complete);
  if (reading.outcome == Outcome::Exact) {
    EXPECT_TRUE(found[0].doubts.empty()) << found[0].doubts.size() << " doubtful bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Degradations, ReadingTest, ::testing::ValuesIn(ReadingCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellmor::testing
