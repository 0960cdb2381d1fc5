// SPDX-License-Identifier: MIT
// The recordings of the sound tests, listed: a program played badly in each
// of their ways, decoded, listed, and assembled back by ca65 to the bytes
// that were played.
#include <gtest/gtest.h>

#include "audio_decoder.h"
#include "ca65_oracle.h"
#include "listing.h"
#include "reading_cases.h"

namespace vellmor::testing {
namespace {

// A little program and its data: a loop over a message, through the monitor.
tape::Record ProgramRecord() {
  tape::Record record = SampleRecord(48, 0x07, 0x0300, 5);
  const std::vector<std::uint8_t> code = {0xA2, 0x00,        // ldx #$00
                                          0xBD, 0x10, 0x03,  // lda L0310,x
                                          0xF0, 0x06,        // beq L030D
                                          0x20, 0xA0, 0x1E,  // jsr OUTCH
                                          0xE8,              // inx
                                          0xD0, 0xF5,        // bne L0302
                                          0x60};             // rts
  std::copy(code.begin(), code.end(), record.data.begin());
  return record;
}

class ListingRecordings : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ListingRecordings, ReassembleToWhatWasPlayed) {
  const ReadingCase& reading = GetParam();
  const tape::Record played = ProgramRecord();
  const Samples samples = reading.play(played, reading.speed, reading.sampleRate);
  tape::AudioDecoder decoder(reading.sampleRate, "tape.wav");
  decoder.Feed(samples.data(), samples.size());
  decoder.Finish();
  const std::vector<tape::Record> found = decoder.TakeRecords();
  ASSERT_EQ(found.size(), 1u);
  listing::ListingRequest request;
  request.image = tape::LayOutRecords(found, tape::RecordChoice::DamagedToo);
  const std::string listing = listing::ListingText(request);
  EXPECT_NE(listing.find("\n        jsr     OUTCH\n"), std::string::npos) << listing;
  const Assembly assembly = AssembleListing(listing, played.address);
  ASSERT_TRUE(assembly.assembled) << assembly.messages << "\n" << listing;
  EXPECT_EQ(assembly.bytes, std::string(played.data.begin(), played.data.end())) << listing;
}

INSTANTIATE_TEST_SUITE_P(Degradations, ListingRecordings, ::testing::ValuesIn(ReadingCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellmor::testing
