// SPDX-License-Identifier: MIT
// Dump -> paper tape -> dump over generated dumps and addresses (fixed
// seed): the bytes come back, every checksum holds, and a dump that would
// run past $FFFF is refused.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "paper_tape.h"
#include "tape_file.h"

namespace vellmor::tape {
namespace {

using Bytes = std::vector<std::uint8_t>;

MemoryImage ImageAt(std::uint16_t address, Bytes bytes) {
  MemoryImage image;
  image.start = address;
  image.bytes = std::move(bytes);
  return image;
}

// Reads the tape text back and compares it with the image it was punched from. The form is
// asserted first because the later checks mean something only for a paper tape. That assertion
// leaves this helper alone, so the calling loop goes on with its next round.
void ExpectReadsBackAs(const MemoryImage& image, const std::string& text) {
  const Tape tape = TapeFromBytes(text, "r.ptp");
  ASSERT_EQ(tape.form, TapeForm::PaperTape);
  // The message calls front() on the fault list, which is sound because gtest evaluates the
  // streamed part only when the expectation fails, that is when the list has an entry.
  EXPECT_TRUE(tape.faults.empty()) << tape.faults.front().where << ": " << tape.faults.front().what;
  for (const Record& record : tape.records) {
    EXPECT_TRUE(record.checksumGood);
    EXPECT_LE(record.data.size(), kPaperTapeRecordSize);
  }
  EXPECT_EQ(tape.image.bytes, image.bytes);
  EXPECT_EQ(tape.image.gaps, image.gaps);
  // A dump without bytes punches no data record, so no address is on the tape and the start cannot
  // come back.
  if (!image.bytes.empty()) {
    EXPECT_EQ(tape.image.start, image.start);
  }
}

TEST(PaperTapeText, IsWhatTheMonitorPunches) {
  // Built by count because a literal with NULs in it would end at the first one when turned into a
  // string.
  const std::string nuls(6, '\0');
  // The data record reads as count 02, address 0200, data A9 00 and checksum 00AD, since
  // 02+02+00+A9+00 = AD. The closing record has count 00, then the number of data records, 0001,
  // whose bytes sum to 0001.
  EXPECT_EQ(PaperTapeText(ImageAt(0x0200, {0xA9, 0x00})),
            "\r\n" + nuls + ";020200A90000AD\r\n" + nuls + ";0000010001\r\n");
  // With nothing to dump, only the closing record is left, with zero records and a zero sum.
  EXPECT_EQ(PaperTapeText(ImageAt(0x0200, {})), "\r\n" + nuls + ";0000000000\r\n");
}

TEST(PaperTapeRoundTrip, GeneratedDumpsComeBackByteForByte) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 300; ++round) {
    // Mostly short dumps, some across many records, now and then one that
    // ends exactly at $FFFF.
    const std::size_t size = round % 50 == 0 ? random() % 8192 : random() % 100;
    // The highest start still lets the last byte fall on $FFFF. An empty dump may draw kMemorySize
    // itself, which the cast below wraps to 0; that does no harm, as the start of an empty dump is
    // not compared.
    const std::size_t address =
        round % 7 == 0 ? kMemorySize - size : random() % (kMemorySize - size + 1);
    Bytes bytes(size);
    for (std::uint8_t& value : bytes) value = static_cast<std::uint8_t>(byte(random));
    const MemoryImage image = ImageAt(static_cast<std::uint16_t>(address), bytes);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(size) + " bytes at " +
                 AddressText(static_cast<std::uint16_t>(address)));
    ExpectReadsBackAs(image, PaperTapeText(image));
  }
}

TEST(PaperTapeRoundTrip, ScatteredRecordsKeepTheirGaps) {
  std::mt19937 random(1978);
  for (int round = 0; round < 100; ++round) {
    std::vector<Record> records(1 + random() % 6);
    for (Record& record : records) {
      // Starts stay below $FF00 and a record has at most 60 bytes, so the highest possible end is
      // $FEFF + 59 = $FF3A and no record runs past $FFFF.
      record.address = static_cast<std::uint16_t>(random() % 0xFF00);
      record.data.assign(1 + random() % 60, static_cast<std::uint8_t>(random()));
      record.checksumGood = true;
    }
    // The tape is compared with the laid-out image and not with the records, so records that
    // overlap or come out of address order are settled before anything is punched.
    const MemoryImage image = LayOutRecords(records, RecordChoice::GoodOnly);
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectReadsBackAs(image, PaperTapeText(image));
  }
}

TEST(PaperTapeRoundTrip, DumpRunningPastFfffIsRefused) {
  // The limit from both sides: 16 bytes from $FFF0 end on $FFFF and pass, while the 17th would
  // need $10000.
  EXPECT_NO_THROW((void)PaperTapeText(ImageAt(0xFFF0, Bytes(16))));
  try {
    (void)PaperTapeText(ImageAt(0xFFF0, Bytes(17)));
    FAIL() << "no refusal";
  } catch (const std::invalid_argument& refusal) {
    EXPECT_STREQ(refusal.what(), "17 bytes from $FFF0 run past $FFFF");
  }
  // The start is left unset here, and bytes without an address must be refused too.
  MemoryImage noAddress;
  noAddress.bytes = {1};
  EXPECT_THROW((void)PaperTapeText(noAddress), std::invalid_argument);
}

}  // namespace
}  // namespace vellmor::tape
