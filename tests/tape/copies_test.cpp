// SPDX-License-Identifier: MIT
// Merging copies of a record: a good copy wins, else a vote by confidence
// that only counts as good when the checksum agrees.

#include <gtest/gtest.h>

#include "cassette_format.h"
#include "copies.h"

namespace vellmor::testing {
namespace {

using tape::Record;

Record Copy(std::vector<std::uint8_t> data, std::vector<float> confidence, std::uint16_t checksum) {
  Record record;
  record.id = 7;
  record.address = 0x0200;
  record.data = std::move(data);
  record.confidence = std::move(confidence);
  record.checksum = checksum;
  record.checksumGood = checksum == tape::CassetteChecksum(record.address, record.data);
  return record;
}

const std::uint16_t kTrueSum = tape::CassetteChecksum(0x0200, {1, 2, 3});

// A damaged record whose byte at offset 1 the decoder doubted.
Record DoubtingTheSecondByte(std::vector<std::uint8_t> data) {
  Record record = Copy(std::move(data), {1, 0.2f, 1}, kTrueSum);
  record.doubts = {{1, 0.0, 0.2f}};
  return record;
}

TEST(CopiesTest, AGoodCopyWins) {
  const std::vector<Record> merged = tape::MergeCopies(
      {DoubtingTheSecondByte({1, 9, 3}), Copy({1, 2, 3}, {1, 1, 1}, kTrueSum)});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_TRUE(merged[0].checksumGood);
  EXPECT_EQ(merged[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(CopiesTest, VoteTakesTheSurerByteOfEachPlace) {
  // Each copy has one bad byte, read with little confidence.
  const std::vector<Record> merged = tape::MergeCopies(
      {Copy({1, 9, 3}, {1, 0.1f, 1}, kTrueSum), Copy({1, 2, 8}, {1, 0.9f, 0.2f}, kTrueSum)});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(merged[0].checksumGood);
}

// The vote follows the surer copy at each byte and gets both wrong; of the
// copies' readings only one combination meets the sum, so the sum repairs
// the vote, and says which bytes it changed.
TEST(CopiesTest, VoteWhoseSumFailsIsRepairedByTheSum) {
  const std::vector<Record> merged = tape::MergeCopies(
      {Copy({1, 9, 3}, {1, 0.9f, 0.1f}, kTrueSum), Copy({1, 2, 8}, {1, 0.1f, 0.9f}, kTrueSum)});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(merged[0].checksumGood);
  ASSERT_EQ(merged[0].repairs.size(), 2u);
  EXPECT_EQ(merged[0].repairs[0].read, 9);
  EXPECT_EQ(merged[0].repairs[1].read, 8);
}

// Both copies misread the same two bytes: no combination of what they read
// meets the sum, so the vote stays bad.
TEST(CopiesTest, VoteNoReadingRepairsStaysBad) {
  const std::vector<Record> merged = tape::MergeCopies(
      {Copy({1, 9, 8}, {1, 0.9f, 0.9f}, kTrueSum), Copy({1, 7, 6}, {1, 0.1f, 0.1f}, kTrueSum)});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].data, (std::vector<std::uint8_t>{1, 9, 8}));
  EXPECT_FALSE(merged[0].checksumGood);
  EXPECT_TRUE(merged[0].repairs.empty());
}

TEST(CopiesTest, DifferentRecordsAreNotCopies) {
  Record other = Copy({1, 2, 3}, {}, kTrueSum);
  other.id = 8;
  Record longer = Copy({1, 2, 3, 4}, {}, 0);
  const std::vector<Record> merged =
      tape::MergeCopies({Copy({1, 2, 3}, {}, kTrueSum), other, longer});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[1].id, 8);
}

TEST(CopiesTest, TwoGoodRecordsThatDifferAreTwoPrograms) {
  const Record first = Copy({1, 2, 3}, {}, kTrueSum);
  const Record second = Copy({3, 2, 1}, {}, kTrueSum);
  ASSERT_TRUE(second.checksumGood);
  const std::vector<Record> merged = tape::MergeCopies({first, second});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[1].data, (std::vector<std::uint8_t>{3, 2, 1}));
}

TEST(CopiesTest, TwoCopiesThatDisagreeDoubtEveryByteTheyDisagreeOn) {
  // Each copy is sure of its byte: two voices cannot outvote each other.
  const std::vector<tape::CopySet> sets = tape::GroupCopies(
      {Copy({1, 9, 3}, {1, 1, 1}, kTrueSum), Copy({1, 2, 3}, {1, 1, 1}, 0)});
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].madeBy, tape::MadeBy::Vote);
  ASSERT_EQ(sets[0].record.doubts.size(), 1u);
  EXPECT_EQ(sets[0].record.doubts[0].offset, 1u);
}

// A damaged or torn record is a copy of a good one only where its data
// could be the good one's: a record of other data under the same ID,
// address and length is a program of its own, damaged.
struct CopyCase {
  const char* name;
  Record other;
  bool copy;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

Record Torn(std::vector<std::uint8_t> data) {
  Record record = Copy(std::move(data), {}, 0);
  record.complete = false;
  record.checksumGood = false;
  return record;
}

class DamagedCopyOfGood : public ::testing::TestWithParam<CopyCase> {};

TEST_P(DamagedCopyOfGood, IsACopyOnlyWhereItsCertainBytesAgree) {
  const Record good = Copy({1, 2, 3}, {}, kTrueSum);
  const Record& other = GetParam().other;
  EXPECT_EQ(tape::ReadsAsCopyOf(other, good), GetParam().copy);
  if (other.complete) {
    EXPECT_EQ(tape::AreCopies(other, good), GetParam().copy);
    EXPECT_EQ(tape::MergeCopies({good, other}).size(), GetParam().copy ? 1u : 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCopyOfGood,
    ::testing::Values(CopyCase{"DamagedOnlyInADoubtedByte", DoubtingTheSecondByte({1, 9, 3}), true},
                      CopyCase{"DamagedOutsideItsDoubts", DoubtingTheSecondByte({1, 9, 4}), false},
                      CopyCase{"DamagedWithOtherDataAndNoDoubt", Copy({0xEA, 0xEA, 0xEA}, {}, 0), false},
                      CopyCase{"TornAgreeingSoFar", Torn({1, 2}), true},
                      CopyCase{"TornWithOtherData", Torn({0xEA, 0xEA}), false},
                      CopyCase{"TornLongerThanTheGood", Torn({1, 2, 3, 4}), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopiesTest, ATornRecordIsNeverACopy) {
  Record torn = Copy({1, 2, 3}, {}, kTrueSum);
  torn.complete = false;
  torn.checksumGood = false;
  EXPECT_FALSE(tape::AreCopies(torn, Copy({1, 2, 3}, {}, kTrueSum)));
}

}  // namespace
}  // namespace vellmor::testing
