// SPDX-License-Identifier: MIT
// A record whose leader and SYNs were heard, but whose characters then could
// not be read (the tape ruined right after them): it is a damaged record
// that says what was read, never a tape with no record on it.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "audio_decoder.h"
#include "cassette_format.h"
#include "degrade.h"
#include "tape_assembly.h"
#include "recording_time.h"
#include "tape_words.h"

namespace vellmor::testing {
namespace {

using tape::Record;
using tape::TapeSpeed;

constexpr int kRate = 44100;
constexpr double kLeadIn = 0.5;

struct HeardCase {
  std::string name;
  Source source;
  TapeSpeed speed;
  std::string head;  // what follows the SYNs before the sound is lost
  bool idRead;
  bool addressRead;
};

void PrintTo(const HeardCase& heard, std::ostream* out) { *out << heard.name; }

// The leader and `head` as written, then hiss at the tones' level for
// half a second, then silence.
Samples LeaderThenHiss(const HeardCase& heard) {
  Samples samples;
  tape::AudioEncoder encoder(WrittenBy(heard.source, heard.speed, kRate),
                             [&samples](const float* block, std::size_t count) {
                               samples.insert(samples.end(), block, block + count);
                             });
  encoder.Silence(kLeadIn);
  std::vector<std::uint8_t> characters(tape::kLeadingSyns, tape::kSyn);
  for (const char character : heard.head) characters.push_back(static_cast<std::uint8_t>(character));
  encoder.Characters(characters);
  encoder.Flush();
  std::mt19937 random(17);
  std::normal_distribution<float> hiss(0.0f, 0.3f);
  for (int i = 0; i < kRate / 2; ++i) samples.push_back(hiss(random));
  samples.resize(samples.size() + kRate / 2, 0.0f);
  return samples;
}

class HeardNotReadTest : public ::testing::TestWithParam<HeardCase> {};

TEST_P(HeardNotReadTest, IsADamagedRecordWithWhatWasRead) {
  const HeardCase& heard = GetParam();
  tape::AudioDecoder decoder(kRate, "ruined.wav");
  decoder.Feed(LeaderThenHiss(heard));
  decoder.Finish();
  tape::RecordingReading reading;
  reading.records = decoder.TakeRecords();
  reading.faults = decoder.TakeFaults();
  reading.file = "ruined.wav";
  ASSERT_EQ(reading.records.size(), 1u);
  const Record& record = reading.records[0];
  EXPECT_FALSE(record.complete);
  EXPECT_FALSE(record.checksumGood);
  EXPECT_EQ(record.idRead, heard.idRead);
  EXPECT_EQ(record.addressRead, heard.addressRead);
  if (heard.idRead) {
    EXPECT_EQ(record.id, 0x42);
  }
  if (heard.addressRead) {
    EXPECT_EQ(record.address, 0x2100);
  }
  // Its time is the leader's (found within its first SYNs, 59 ms each at normal speed).
  EXPECT_NEAR(record.origin.startSeconds, kLeadIn, 0.1);

  // Reported as that record, by its time and what was read.
  const tape::Tape tape = tape::TapeFromRecordings({reading}, "ruined.wav", {});
  const std::string reason = tape::NothingUsableReason(tape);
  EXPECT_NE(reason, tape::kNoRecordFound);
  const std::string name = heard.addressRead ? "ID 42 $2100"
                           : heard.idRead    ? "ID 42 (address not read)"
                                             : "(ID and address not read)";
  EXPECT_EQ(reason, "record " + name + " breaks off at " +
                        tape::FormatRecordingTime(record.origin.endSeconds));
}

INSTANTIATE_TEST_SUITE_P(
    Ruined, HeardNotReadTest,
    ::testing::Values(HeardCase{"after_the_syns_normal", Source::Sine, TapeSpeed::Normal, "", false, false},
                      HeardCase{"after_the_start_hypertape3", Source::Sine, TapeSpeed::Hypertape3, "*", false, false},
                      HeardCase{"after_the_id_hypertape6", Source::Sine, TapeSpeed::Hypertape6, "*42", true, false},
                      HeardCase{"after_the_address_square_hypertape6", Source::Square, TapeSpeed::Hypertape6,
                                "*420021", true, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellmor::testing
