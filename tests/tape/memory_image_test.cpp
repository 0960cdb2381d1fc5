// SPDX-License-Identifier: MIT
// Laying records into memory, as the KIM-1 loader does.
#include "memory_image.h"

#include <gtest/gtest.h>

namespace vellmor::tape {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays short lists of hand-made records into a memory image and checks the bytes, start address
// and gaps that come out. MakeRecord sets the checksum verdict as a plain flag, so damage is
// declared here and not computed, and LayOutRecords gets the records directly, with no tape text
// in between.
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

TEST(LayOutRecords, DamagedRecordsOnlyWhenChosen) {
  const std::vector<Record> records = {MakeRecord(0x0300, {1, 2}),
                                       MakeRecord(0x0301, {9, 9}, false)};
  // The damaged record overlaps the good one at $0301, so using it turns the 2 into a 9 and adds a
  // byte at $0302.
  EXPECT_EQ(LayOutRecords(records, RecordChoice::GoodOnly).bytes, Bytes({1, 2}));
  EXPECT_EQ(LayOutRecords(records, RecordChoice::DamagedToo).bytes, Bytes({1, 9, 9}));
}

TEST(LayOutRecords, BytesPastTheTopAreNotLaid) {
  const MemoryImage image =
      LayOutRecords({MakeRecord(0xFFFE, {1, 2, 3, 4}), MakeRecord(0xFFF0, {5})},
                    RecordChoice::GoodOnly);
  EXPECT_EQ(image.start, 0xFFF0);
  // One byte at $FFF0, 13 gap bytes, and the two of four bytes that fit at $FFFE and $FFFF make
  // 16.
  EXPECT_EQ(image.bytes.size(), 16u);
  EXPECT_EQ(image.LastAddress(), 0xFFFF);
  EXPECT_EQ(image.gaps, std::vector<Gap>({{0xFFF1, 0xFFFD}}));
  EXPECT_EQ(OriginText(image), "[$FFF0-$FFFF]");
}

TEST(RunsPastTop, LastByteAtFfffFits) {
  EXPECT_FALSE(RunsPastTop(0xFFFF, 1));
  EXPECT_TRUE(RunsPastTop(0xFFFF, 2));
  EXPECT_FALSE(RunsPastTop(0x0000, kMemorySize));
  EXPECT_TRUE(RunsPastTop(0x0001, kMemorySize));
}

}  // namespace
}  // namespace vellmor::tape
