// SPDX-License-Identifier: MIT
// Laying records into memory, as the KIM-1 loader does.
#include "memory_image.h"

#include <gtest/gtest.h>

#include "tape_assembly.h"

namespace vellmor::tape {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how records become one memory image and where a tape's image is then put. MakeRecord
// builds records by hand, so LayOutRecords is tested without decoding any sound; the last test
// fills in Tape images directly and passes them to PlaceImage.
Record MakeRecord(std::uint16_t address, Bytes data, bool good = true) {
  Record record;
  record.address = address;
  record.data = std::move(data);
  record.checksumGood = good;
  return record;
}

TEST(LayOutRecords, NoRecordsNoImage) {
  const MemoryImage image = LayOutRecords({}, RecordChoice::GoodOnly);
  EXPECT_FALSE(image.HasAddress());
  EXPECT_TRUE(image.bytes.empty());
  EXPECT_EQ(OriginText(image), "");
}

// The records overlap at $0301. With the damaged one let in, the later record wins there: 1 stays
// at $0300, and 9 replaces 2.
TEST(LayOutRecords, DamagedRecordsOnlyWhenChosen) {
  const std::vector<Record> records = {MakeRecord(0x0300, {1, 2}),
                                       MakeRecord(0x0301, {9, 9}, false)};
  EXPECT_EQ(LayOutRecords(records, RecordChoice::GoodOnly).bytes, Bytes({1, 2}));
  EXPECT_EQ(LayOutRecords(records, RecordChoice::DamagedToo).bytes, Bytes({1, 9, 9}));
}

// Bytes 3 and 4 would fall at $10000 and beyond; they are dropped, not wrapped round to $0000. The
// image starts at the lowest address, though that record comes second: $FFF0 to $FFFF is 16 bytes.
TEST(LayOutRecords, BytesPastTheTopAreNotLaid) {
  const MemoryImage image =
      LayOutRecords({MakeRecord(0xFFFE, {1, 2, 3, 4}), MakeRecord(0xFFF0, {5})},
                    RecordChoice::GoodOnly);
  EXPECT_EQ(image.start, 0xFFF0);
  EXPECT_EQ(image.bytes.size(), 16u);
  EXPECT_EQ(image.LastAddress(), 0xFFFF);
  // A gap names its first and last missing address, both inclusive.
  EXPECT_EQ(image.gaps, std::vector<Gap>({{0xFFF1, 0xFFFD}}));
  EXPECT_EQ(OriginText(image), "[$FFF0-$FFFF]");
}

// The end is address plus count, and may equal $10000 but not pass it.
TEST(RunsPastTop, LastByteAtFfffFits) {
  EXPECT_FALSE(RunsPastTop(0xFFFF, 1));
  EXPECT_TRUE(RunsPastTop(0xFFFF, 2));
  EXPECT_FALSE(RunsPastTop(0x0000, kMemorySize));
  EXPECT_TRUE(RunsPastTop(0x0001, kMemorySize));
}

// Placing a tape's image where it is to be loaded: a dump only where it is
// told, a paper tape where it says or, moved, with its gaps alongside.
TEST(PlaceImage, WhereToldOrWhereTheTapeSays) {
  Tape dump;
  dump.form = TapeForm::BinaryDump;
  dump.image.bytes = {1, 2, 3};
  EXPECT_EQ(PlaceImage(dump, std::nullopt).refusal, PlacingRefusal::NoAddress);
  EXPECT_FALSE(PlaceImage(dump, std::nullopt).image);
  const PlacedImage placedDump = PlaceImage(dump, 0x0200);
  ASSERT_TRUE(placedDump.image);
  EXPECT_EQ(placedDump.image->start, 0x0200);
  EXPECT_EQ(placedDump.image->bytes, Bytes({1, 2, 3}));

  Tape paper;
  paper.form = TapeForm::PaperTape;
  paper.image.start = 0x2000;
  paper.image.bytes.assign(16, 0);
  paper.image.gaps = {{0x2004, 0x2007}};
  const PlacedImage asRead = PlaceImage(paper, std::nullopt);
  ASSERT_TRUE(asRead.image);
  EXPECT_EQ(asRead.image->start, 0x2000);
  EXPECT_EQ(asRead.image->gaps, (std::vector<Gap>{{0x2004, 0x2007}}));
  // Moving down by $10 shifts each gap's ends equally: $2004 becomes $1FF4.
  const PlacedImage moved = PlaceImage(paper, 0x1FF0);
  ASSERT_TRUE(moved.image);
  EXPECT_EQ(moved.image->start, 0x1FF0);
  EXPECT_EQ(moved.image->gaps, (std::vector<Gap>{{0x1FF4, 0x1FF7}}));

  // An address alone is not enough: this recording has no image bytes to place.
  Tape unread;
  unread.form = TapeForm::Recording;
  EXPECT_EQ(PlaceImage(unread, 0x0200).refusal, PlacingRefusal::NothingUsable);
  EXPECT_FALSE(PlaceImage(unread, 0x0200).image);
}

}  // namespace
}  // namespace vellmor::tape
