// SPDX-License-Identifier: MIT
// Repair by the checksum: a few doubtful bytes of a recorded record put
// right from the 16-bit sum, only when exactly one reading fits; and the
// same through the decoder, from a recording with short holes in it.

#include <gtest/gtest.h>

#include "audio_decoder.h"
#include "cassette_format.h"
#include "checksum_repair.h"
#include "reading_cases.h"

namespace vellmor::tape {
namespace {

// A record as read: the checksum of `truth`, the data as `read`, and the
// doubts given.
Record AsRead(const std::vector<std::uint8_t>& truth, const std::vector<std::uint8_t>& read,
              std::vector<DoubtfulByte> doubts) {
  Record record;
  record.id = 1;
  record.address = 0x2340;
  record.data = read;
  record.confidence.assign(read.size(), 1.0f);
  record.checksum = CassetteChecksum(record.address, truth);
  record.checksumGood = record.checksum == CassetteChecksum(record.address, read);
  record.doubts = std::move(doubts);
  return record;
}

TEST(ChecksumRepair, OneDoubtfulByteIsTheDifference) {
  const std::vector<std::uint8_t> truth{0x10, 0x20, 0x30, 0x40};
  Record record = AsRead(truth, {0x10, 0x20, 0xB3, 0x40}, {{2, 12.345, 0.1, {0x33, 0x30, 0xB0}}});
  ASSERT_TRUE(RepairWithChecksum(record));
  EXPECT_EQ(record.data, truth);
  EXPECT_TRUE(record.checksumGood);
  ASSERT_EQ(record.repairs.size(), 1u);
  EXPECT_EQ(record.repairs[0].offset, 2u);
  EXPECT_EQ(record.repairs[0].read, 0xB3);
  EXPECT_EQ(RepairText(record), "checksum good after repairing 1 byte: $2342 at 0:12.345");
}

// $0302 is doubtful, read $53 with its low digit certain; $0305 was misread
// cleanly ($45 for $44). The difference, $42, is no value $0302 may have:
// the sum points at a byte nobody doubts, so nothing is repaired.
TEST(ChecksumRepair, OneDoubtfulByteIsNotGivenAValueItsCertainDigitRulesOut) {
  const std::vector<std::uint8_t> truth{0x40, 0x41, 0x43, 0x43, 0x44, 0x44};
  const std::vector<std::uint8_t> read{0x40, 0x41, 0x53, 0x43, 0x44, 0x45};
  Record record = AsRead(truth, read, {{2, 3.0, 0.2, {0x43, 0x73, 0x13}}});
  record.address = 0x0300;
  record.checksum = CassetteChecksum(record.address, truth);
  EXPECT_FALSE(RepairWithChecksum(record));
  EXPECT_EQ(record.data, read);
  EXPECT_FALSE(record.checksumGood);
  EXPECT_EQ(RepairText(record), "");
}

TEST(ChecksumRepair, TwoDoubtfulBytesFromTheirAlternatives) {
  const std::vector<std::uint8_t> truth{0x41, 0x42, 0x43, 0x44};
  // Each wrong in one bit; each the other way round as its second choice.
  Record record = AsRead(truth, {0x41, 0x46, 0x43, 0x45},
                         {{1, 1.5, 0.2, {0x42, 0x47, 0x06}}, {3, 1.6, 0.2, {0x44, 0x4D, 0x05}}});
  ASSERT_TRUE(RepairWithChecksum(record));
  EXPECT_EQ(record.data, truth);
  EXPECT_EQ(RepairText(record),
            "checksum good after repairing 2 bytes: $2341 at 0:01.500, $2343 at 0:01.600");
}

TEST(ChecksumRepair, TwoFittingReadingsAreRefused) {
  const std::vector<std::uint8_t> truth{0x41, 0x42};
  const std::vector<std::uint8_t> read{0x40, 0x42};
  // 41 42 and 42 41 both meet the sum: the checksum cannot tell them apart.
  Record record = AsRead(truth, read, {{0, 1.0, 0.2, {0x41, 0x42}}, {1, 1.1, 0.2, {0x41}}});
  EXPECT_FALSE(RepairWithChecksum(record));
  EXPECT_EQ(record.data, read);
  EXPECT_FALSE(record.checksumGood);
  EXPECT_TRUE(record.repairs.empty());
  EXPECT_EQ(RepairText(record), "");
}

TEST(ChecksumRepair, NoFittingReadingIsRefused) {
  const std::vector<std::uint8_t> truth{0x41, 0x42, 0x43};
  Record record = AsRead(truth, {0x41, 0x00, 0x00}, {{1, 1.0, 0.2, {0x01}}, {2, 1.1, 0.2, {0x02}}});
  EXPECT_FALSE(RepairWithChecksum(record));
  EXPECT_FALSE(record.checksumGood);
}

TEST(ChecksumRepair, WrongChecksumCharacterIsPutRight) {
  const std::vector<std::uint8_t> data{0x12, 0x34, 0x56};
  Record record = AsRead(data, data, {});
  const std::uint16_t right = record.checksum;
  // The high checksum byte read one bit wrong, with doubt.
  record.checksum = static_cast<std::uint16_t>(right ^ 0x0400);
  record.checksumGood = false;
  record.checksumDoubts = {{1, 2.5, 0.1, {static_cast<std::uint8_t>(right >> 8)}}};
  ASSERT_TRUE(RepairWithChecksum(record));
  EXPECT_EQ(record.checksum, right);
  EXPECT_TRUE(record.checksumRepaired);
  EXPECT_TRUE(record.repairs.empty());
  EXPECT_EQ(RepairText(record), "checksum good after repairing the checksum at 0:02.500");
}

// Twelve doubtful bytes (a record read through dropouts): only the six
// least sure are tried, one or two of them changed.
std::vector<DoubtfulByte> ManyDoubts(std::size_t wrongOffset, double wrongConfidence,
                                     std::vector<std::uint8_t> wrongAlternatives) {
  std::vector<DoubtfulByte> doubts;
  for (std::size_t i = 0; i < 12; ++i) {
    doubts.push_back({i, 1.0 + 0.1 * double(i), 0.2 + 0.01 * double(i), {static_cast<std::uint8_t>(0x80 + i)}});
  }
  doubts[wrongOffset].confidence = wrongConfidence;
  doubts[wrongOffset].alternatives = std::move(wrongAlternatives);
  return doubts;
}

TEST(ChecksumRepair, ManyDoubtfulBytesTheLeastSureIsRepaired) {
  std::vector<std::uint8_t> truth(12, 0x30);
  std::vector<std::uint8_t> read = truth;
  read[9] = 0x31;
  Record record = AsRead(truth, read, ManyDoubts(9, 0.05, {0x30, 0x33}));
  ASSERT_TRUE(RepairWithChecksum(record));
  EXPECT_EQ(record.data, truth);
  EXPECT_EQ(RepairText(record), "checksum good after repairing 1 byte: $2349 at 0:01.900");
  EXPECT_EQ(record.doubts.size(), 11u);  // the others stay doubtful
}

TEST(ChecksumRepair, ManyDoubtfulBytesAWrongOneAmongTheSurerIsNotGuessed) {
  // The wrong byte is the surest of the twelve: it is not tried, and no
  // other reading of the six least sure meets the sum.
  std::vector<std::uint8_t> truth(12, 0x30);
  std::vector<std::uint8_t> read = truth;
  read[11] = 0x31;
  Record record = AsRead(truth, read, ManyDoubts(11, 0.9, {0x30}));
  EXPECT_FALSE(RepairWithChecksum(record));
  EXPECT_EQ(record.data, read);
  EXPECT_FALSE(record.checksumGood);
}

TEST(ChecksumRepair, ManyDoubtfulBytesTwoFittingReadingsAreRefused) {
  // Byte 0 read two too high: put right alone, or one less with byte 1
  // one less too. Both meet the sum.
  std::vector<std::uint8_t> truth(12, 0x30);
  std::vector<std::uint8_t> read = truth;
  read[0] = 0x32;
  std::vector<DoubtfulByte> doubts = ManyDoubts(0, 0.05, {0x30, 0x31});
  doubts[1].confidence = 0.06;
  doubts[1].alternatives = {0x2F, 0x31};
  Record record = AsRead(truth, read, doubts);
  EXPECT_FALSE(RepairWithChecksum(record));
  EXPECT_EQ(record.data, read);
  EXPECT_FALSE(record.checksumGood);
}

TEST(ChecksumRepair, TwoFittingReadingsAreRefusedHoweverUnsureOneByteIs) {
  // Byte 0 one too high, or byte 1 one too high as well: the sum fits both.
  // Byte 0 is far less sure (0.05 against 0.2 and more), but the sum cannot
  // tell which reading is the tape's: no guess.
  std::vector<std::uint8_t> truth(12, 0x30);
  std::vector<std::uint8_t> read = truth;
  read[0] = 0x31;
  std::vector<DoubtfulByte> doubts = ManyDoubts(0, 0.05, {0x30, 0x33});
  doubts[1].alternatives = {0x2F};
  Record record = AsRead(truth, read, doubts);
  EXPECT_FALSE(RepairWithChecksum(record));
  EXPECT_EQ(record.data, read);
  EXPECT_FALSE(record.checksumGood);
}

TEST(ChecksumRepair, MoreDoubtfulBytesThanTwiceThoseTriedAreNotRepaired) {
  // Thirteen doubtful bytes; one reading of the least sure meets the sum,
  // but the seven not tried are as likely wrong (in a worn recording of
  // that many doubts they often are): a good checksum would be chance.
  std::vector<std::uint8_t> truth(13, 0x30);
  std::vector<std::uint8_t> read = truth;
  read[9] = 0x31;
  std::vector<DoubtfulByte> doubts = ManyDoubts(9, 0.05, {0x30, 0x33});
  doubts.push_back({12, 2.2, 0.4, {0x8C}});
  Record record = AsRead(truth, read, doubts);
  EXPECT_FALSE(RepairWithChecksum(record));
  EXPECT_EQ(record.data, read);
  EXPECT_FALSE(record.checksumGood);
  EXPECT_TRUE(record.repairs.empty());
  EXPECT_EQ(record.doubts.size(), 13u);
  // Twelve, the same reading is a repair (ManyDoubtfulBytesTheLeastSureIsRepaired).
  doubts.pop_back();
  Record twelve = AsRead(truth, read, doubts);
  EXPECT_TRUE(RepairWithChecksum(twelve));
  EXPECT_EQ(twelve.data, truth);
}

TEST(ChecksumRepair, NothingDoubtfulNothingRepaired) {
  // A byte read wrong with full confidence: no repair is guessed at.
  Record record = AsRead({0x10, 0x20}, {0x10, 0x21}, {});
  EXPECT_FALSE(RepairWithChecksum(record));
  Record torn = AsRead({0x10}, {0x11}, {{0, 1.0, 0.1}});
  torn.complete = false;
  EXPECT_FALSE(RepairWithChecksum(torn));
}

// Through the decoder: a record with short holes in its sound (a few
// milliseconds of silence). Each hole leaves the record either read
// exactly, or good after a repair that names the bytes; and some hole must
// have needed a repair.
TEST(ChecksumRepairInDecoder, HolesInTheSoundAreRepairedOrRead) {
  const Record record = testing::SampleRecord(24, 0x42, 0x0300, 8);
  const testing::Samples clean = testing::PlayClean(record, TapeSpeed::Hypertape3, 44100);
  int repaired = 0;
  for (int hole = 0; hole < 12; ++hole) {
    testing::Samples samples = clean;
    // Inside the data characters (a second of silence and 100 SYNs of
    // 20 ms come first; the data lasts about 0.95 s): a bit's length.
    testing::Silence(samples, 3.15 + 0.075 * hole, 0.0025, 44100);
    AudioDecoder decoder(44100, "hole.wav");
    decoder.Feed(samples);
    decoder.Finish();
    const std::vector<Record> found = decoder.TakeRecords();
    SCOPED_TRACE("hole " + std::to_string(hole));
    ASSERT_EQ(found.size(), 1u);
    if (!found[0].checksumGood) {
      ADD_FAILURE() << "not read: " << found[0].doubts.size() << " doubtful bytes";
      continue;
    }
    EXPECT_EQ(found[0].data, record.data);
    if (!found[0].repairs.empty()) {
      ++repaired;
      EXPECT_NE(RepairText(found[0]).find("checksum good after repairing"), std::string::npos);
    }
  }
  EXPECT_GT(repaired, 0);
}

}  // namespace
}  // namespace vellmor::tape
