// SPDX-License-Identifier: MIT
// What the decoder reports beyond the bytes: several records, torn and
// damaged ones and where they are, and nothing at all where no record is.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "audio_decoder.h"
#include "cassette_format.h"
#include "copies.h"
#include "degrade.h"
#include "recording_time.h"

namespace vellmor::testing {
namespace {

using tape::AudioDecoder;
using tape::Record;
using tape::TapeSpeed;

// Encodes known records into samples, in places cuts or silences part of the sound, and checks
// which records and faults the decoder gives back. Recording and Decode are the two halves of that
// path: one joins records with silence between them, the other runs a fresh decoder over the whole
// sound. Where damage must hit a certain part of a record, the undamaged sound is decoded first
// and its reported times say where to cut. The last tests feed sound that holds no record and
// check how times are written.
constexpr int kRate = 44100;

// Several records in one recording, with the given silence before each.
Samples Recording(const std::vector<Record>& records, TapeSpeed speed, double gapSeconds) {
  Samples samples;
  // The sample rate is left at the encoder's default, which has to equal kRate: Decode assumes
  // kRate, and the cutting below turns seconds into samples with it.
  tape::EncoderSettings settings;
  settings.speed = speed;
  tape::AudioEncoder encoder(settings, [&samples](const float* block, std::size_t count) {
    samples.insert(samples.end(), block, block + count);
  });
  // The check that the first record starts near 0.5 seconds depends on this length.
  encoder.Silence(0.5);
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The gap goes only between records; the start and end have their own fixed half second.
    if (i > 0) encoder.Silence(gapSeconds);
    encoder.Characters(tape::CassetteCharacters(records[i]));
  }
  encoder.Silence(0.5);
  // Hands over what the encoder still holds, so that the samples are complete before they are
  // returned.
  encoder.Flush();
  return samples;
}

struct Decoded {
  std::vector<Record> records;
  std::vector<tape::Fault> faults;
};

// Finish must come before the results are taken: it tells the decoder that the sound has ended,
// which is what turns a record still being read into an incomplete one.
Decoded Decode(const Samples& samples) {
  AudioDecoder decoder(kRate, "side-a.wav");
  decoder.Feed(samples);
  decoder.Finish();
  return {decoder.TakeRecords(), decoder.TakeFaults()};
}

// The namespaces are closed after this class so that PrintTo can be defined in vellmor::tape,
// where argument-dependent lookup finds it for a TapeSpeed.
class SpeedTest : public ::testing::TestWithParam<TapeSpeed> {};

}  // namespace
}  // namespace vellmor::testing

namespace vellmor::tape {
// Test output names the speed, not its bytes.
void PrintTo(TapeSpeed speed, std::ostream* out) { *out << (speed == TapeSpeed::Normal ? "normal" : "hypertape3"); }
}  // namespace vellmor::tape

namespace vellmor::testing {
namespace {

// Anything but normal is called hypertape3. A third speed added to the suite needs its own name
// here, or two tests would share one and Google Test would refuse them.
std::string SpeedName(const ::testing::TestParamInfo<TapeSpeed>& info) {
  return info.param == TapeSpeed::Normal ? "normal" : "hypertape3";
}

TEST_P(SpeedTest, RecordsBackToBackAreEachFoundInOrder) {
  const std::vector<Record> written{SampleRecord(40, 1, 0x0200, 1), SampleRecord(70, 2, 0x1780, 2),
                                    SampleRecord(10, 3, 0x2000, 3)};
  const Decoded decoded = Decode(Recording(written, GetParam(), 0.2));
  // An assertion and not an expectation, because the loop below indexes the decoded records by the
  // written ones.
  ASSERT_EQ(decoded.records.size(), written.size());
  EXPECT_TRUE(decoded.faults.empty());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(decoded.records[i].id, written[i].id);
    EXPECT_EQ(decoded.records[i].address, written[i].address);
    EXPECT_EQ(decoded.records[i].data, written[i].data);
    EXPECT_TRUE(decoded.records[i].checksumGood);
    EXPECT_EQ(decoded.records[i].origin.file, "side-a.wav");
    EXPECT_LT(decoded.records[i].origin.startSeconds, decoded.records[i].origin.endSeconds);
    if (i > 0) {
      // The spans must not overlap: each record ends before the next begins, with the 0.2 seconds
      // of silence between them.
      EXPECT_LT(decoded.records[i - 1].origin.endSeconds, decoded.records[i].origin.startSeconds);
    }
  }
  // The first record starts after the half second of silence, with its
  // first SYN heard whole (the bit that begins the sound has no change from
  // low to high before it).
  EXPECT_NEAR(decoded.records[0].origin.startSeconds, 0.5, 0.08);
}

TEST_P(SpeedTest, TornRecordingKeepsTheRecordsBeforeAndReportsTheTornOne) {
  const std::vector<Record> written{SampleRecord(30, 1, 0x0200, 1), SampleRecord(200, 2, 0x0300, 2)};
  Samples samples = Recording(written, GetParam(), 0.3);
  // The second record has 200 bytes against the first one's 30 and so fills most of the sound.
  // Three quarters of the way is inside its data: its id and address have been heard, its checksum
  // has not.
  samples.resize(samples.size() * 3 / 4);
  const double end = double(samples.size()) / kRate;
  const Decoded decoded = Decode(samples);
  ASSERT_EQ(decoded.records.size(), 2u);
  EXPECT_TRUE(decoded.records[0].checksumGood);
  EXPECT_EQ(decoded.records[0].data, written[0].data);
  const Record& torn = decoded.records[1];
  EXPECT_FALSE(torn.complete);
  EXPECT_FALSE(torn.checksumGood);
  EXPECT_EQ(torn.id, 2);
  EXPECT_EQ(torn.address, 0x0300);
  // This must stop the test when it fails, since the comparison below steps back one from the end
  // of the data.
  ASSERT_GT(torn.data.size(), 0u);
  EXPECT_LT(torn.data.size(), written[1].data.size());
  // What was heard of it is right, except perhaps the byte cut in two.
  EXPECT_TRUE(std::equal(torn.data.begin(), torn.data.end() - 1, written[1].data.begin()));
  ASSERT_EQ(decoded.faults.size(), 1u);
  EXPECT_EQ(decoded.faults[0].what, "record incomplete");
  EXPECT_NEAR(torn.origin.endSeconds, end, 0.05);
  // The fault names the record's own end time as text, so the two must agree to the millisecond,
  // while the cut itself is met within 0.05 seconds.
  EXPECT_EQ(decoded.faults[0].where, tape::AtRecordingTime(torn.origin.endSeconds));
}

TEST_P(SpeedTest, RecordingTornWithinTheSynsReportsARecordBegun) {
  const std::vector<Record> written{SampleRecord(20, 1, 0x0200, 1), SampleRecord(20, 2, 0x0300, 2)};
  const Samples whole = Recording(written, GetParam(), 0.3);
  const Decoded first = Decode(whole);
  ASSERT_EQ(first.records.size(), 2u);
  // Cut half way through the second record's 100 SYNs.
  const double synEnd = first.records[1].origin.startSeconds +
                        (first.records[1].origin.endSeconds - first.records[1].origin.startSeconds) * 100 / 152;
  // The 152 characters are 100 SYNs, the start mark, 2 digits of id, 4 of address, 40 for the 20
  // data bytes, the end mark and 4 of checksum. The cut is midway between the start and the end of
  // the SYNs, so about 50 of them are left.
  Samples samples(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(
                                                     (first.records[1].origin.startSeconds + synEnd) / 2 * kRate));
  const Decoded decoded = Decode(samples);
  // With neither id nor address heard, the second record is reported as a fault only. A record
  // torn in its data, as in the test before, is returned as well.
  ASSERT_EQ(decoded.records.size(), 1u);
  EXPECT_TRUE(decoded.records[0].checksumGood);
  ASSERT_EQ(decoded.faults.size(), 1u);
  EXPECT_EQ(decoded.faults[0].what, "record incomplete");
}

TEST_P(SpeedTest, DropoutDamagesOneCopyAtItsTimeAndTheMergeIsGood) {
  const Record record = SampleRecord(120, 5, 0x0400, 9);
  Samples samples = Recording({record, record}, GetParam(), 0.5);
  // Decoded once undamaged to learn where the first copy really begins and ends.
  const Decoded clean = Decode(samples);
  ASSERT_EQ(clean.records.size(), 2u);
  // 30 ms of silence two thirds into the first copy.
  const double from = clean.records[0].origin.startSeconds +
                      (clean.records[0].origin.endSeconds - clean.records[0].origin.startSeconds) * 2 / 3;
  // The copy has 352 characters up to its checksum: 107 before the data, 240 of data and 5 after.
  // Two thirds is about character 234, so the silence falls near data byte 63 and leaves the
  // marks, address and checksum alone.
  Silence(samples, from, 0.030, kRate);

  const Decoded decoded = Decode(samples);
  ASSERT_EQ(decoded.records.size(), 2u);
  const Record& damaged = decoded.records[0];
  EXPECT_TRUE(damaged.complete);
  // Doubted where the sound was lost, or repaired there by the checksum:
  // never silently good.
  ASSERT_FALSE(damaged.doubts.empty() && damaged.repairs.empty());
  for (const tape::DoubtfulByte& doubt : damaged.doubts) {
    EXPECT_NEAR(doubt.seconds, from, 0.1) << "byte " << doubt.offset;
  }
  for (const tape::RepairedByte& repair : damaged.repairs) {
    EXPECT_NEAR(repair.seconds, from, 0.1) << "byte " << repair.offset;
    // A repaired byte must have its written value again. For a doubted byte only the time is
    // checked, as its value may be wrong.
    EXPECT_EQ(damaged.data[repair.offset], record.data[repair.offset]);
  }
  EXPECT_TRUE(decoded.records[1].checksumGood);

  const std::vector<Record> merged = tape::MergeCopies(decoded.records);
  // Both copies carry the same id and address, so they merge into one record, and the undamaged
  // copy can supply what the first one lost.
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_TRUE(merged[0].checksumGood);
  EXPECT_EQ(merged[0].data, record.data);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedTest,
                         ::testing::Values(TapeSpeed::Normal, TapeSpeed::Hypertape3), SpeedName);

TEST(MixedSpeedsTest, EachRecordIsReadAtItsOwnSpeed) {
  // The speed goes down, up and up again between neighbours, so what the decoder learnt from one
  // record does not fit the next.
  const std::vector<std::pair<TapeSpeed, Record>> written{
      {TapeSpeed::Hypertape6, SampleRecord(30, 1, 0x0200, 1)},
      {TapeSpeed::Normal, SampleRecord(10, 2, 0x0300, 2)},
      {TapeSpeed::Hypertape2, SampleRecord(20, 3, 0x0400, 3)},
      {TapeSpeed::Hypertape3, SampleRecord(25, 4, 0x0500, 4)}};
  Samples samples;
  for (const auto& [speed, record] : written) {
    // Speed is a setting of the encoder, so each record gets an encoder of its own. They all
    // append to the same samples, which makes one recording.
    tape::EncoderSettings settings;
    settings.speed = speed;
    settings.silenceSeconds = 0.2;
    tape::AudioEncoder encoder(settings, [&samples](const float* block, std::size_t count) {
      samples.insert(samples.end(), block, block + count);
    });
    encoder.Encode(record);
  }
  const Decoded decoded = Decode(samples);
  ASSERT_EQ(decoded.records.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(decoded.records[i].id, written[i].second.id);
    EXPECT_EQ(decoded.records[i].data, written[i].second.data);
    EXPECT_TRUE(decoded.records[i].checksumGood);
  }
}

TEST(NothingFoundTest, SilenceAndHissHoldNoRecord) {
  Samples samples(20 * kRate, 0.0f);
  Decoded decoded = Decode(samples);
  EXPECT_TRUE(decoded.records.empty());
  EXPECT_TRUE(decoded.faults.empty());
  // The fixed seed gives the same hiss on every run, so a failure can be repeated.
  std::mt19937 random(11);
  std::normal_distribution<float> hiss(0.0f, 0.01f);
  for (float& s : samples) s = hiss(random);
  decoded = Decode(samples);
  EXPECT_TRUE(decoded.records.empty());
  EXPECT_TRUE(decoded.faults.empty());
}

TEST(NothingFoundTest, MusicHoldsNoRecord) {
  // Chords moving through the tones' own range, with a beat.
  Samples samples(20 * kRate);
  const double notes[] = {2093.0, 2349.3, 2637.0, 3136.0, 3520.0, 3951.1, 4186.0};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / kRate;
    // The chord changes eight times a second. Its three voices are two notes apart and wrap round
    // the seven: step 0 sounds 2093, 2637 and 3520 Hz.
    const int step = static_cast<int>(t * 8);
    double s = 0;
    for (int voice = 0; voice < 3; ++voice) s += std::sin(2 * M_PI * notes[(step + 2 * voice) % 7] * t);
    // The beat moves the level between 0.2 and 1.0 twice a second. Three voices at 0.2 each reach
    // 0.6 at most, so the sum is not clipped.
    samples[i] = static_cast<float>(0.2 * s * (0.6 + 0.4 * std::sin(2 * M_PI * 2 * t)));
  }
  const Decoded decoded = Decode(samples);
  EXPECT_TRUE(decoded.records.empty());
  EXPECT_TRUE(decoded.faults.empty());
}

TEST(RecordingTimeTest, ReadsAsMinutesSecondsMilliseconds) {
  EXPECT_EQ(tape::FormatRecordingTime(0.0), "0:00.000");
  EXPECT_EQ(tape::FormatRecordingTime(62.347), "1:02.347");
  // Rounding to milliseconds has to come before the split into minutes and seconds, or this would
  // read 0:60.000.
  EXPECT_EQ(tape::FormatRecordingTime(59.9996), "1:00.000");
  // Minutes run on past 59, with no field for hours.
  EXPECT_EQ(tape::FormatRecordingTime(36000.0), "600:00.000");
  // A time before the start is written as zero.
  EXPECT_EQ(tape::FormatRecordingTime(-1.0), "0:00.000");
  EXPECT_EQ(tape::AtRecordingTime(3.5), "at 0:03.500");
}

}  // namespace
}  // namespace vellmor::testing
