// SPDX-License-Identifier: MIT
// Paper tapes as people hold them: each fixture is a few lines of MOS
// paper-tape text read the way every program reads a tape, by content.
#include "paper_tape.h"

#include <gtest/gtest.h>

#include <optional>

#include "paper_tape_builder.h"
#include "tape_file.h"

namespace vellmor::tape {
namespace {

using vellmor::testing::LastRecordLine;
using vellmor::testing::RecordLine;

using Bytes = std::vector<std::uint8_t>;

// Feeds tape text to TapeFromBytes and compares the form, image, gaps, faults and records that
// come back. A table of TapeCase rows goes through one parameterised test; the tests after it take
// up what a row has no field for, such as using damaged records by choice, the line a record
// starts on, and two tapes joined in one file. RecordLine and LastRecordLine supply the lines with
// right checksums, so a wrong one is either typed out by hand or asked for with RecordLine's third
// argument, which is added to the checksum.
const std::string kBetween = "\r\n" + std::string(6, '\0');  // what the monitor punches

// The fields from gaps on have defaults, so a binary dump's row can stop after its image and still
// demand no gaps, no faults and no records.
struct TapeCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold no spaces
  // or punctuation.
  const char* name;
  std::string text;
  TapeForm form;
  // Empty when no record could be used, and also for a binary dump, which has bytes but no address
  // to put them at.
  std::optional<std::uint16_t> start;  // of the image
  Bytes image;
  // Both ends belong to the gap: bytes at $1000 and $1004 leave the gap $1001 to $1003.
  std::vector<Gap> gaps = {};
  std::vector<std::pair<std::string, std::string>> faults = {};  // where, what
  // A record with a bad checksum counts here. A line that is cut short, has a non-hex digit or
  // runs past the top does not.
  std::size_t records = 0;  // data records read, damaged ones included
};

// Google Test finds this by argument-dependent lookup, so it has to stay in the namespace of
// TapeCase; without it a failure would print the struct as raw bytes.
void PrintTo(const TapeCase& c, std::ostream* out) { *out << c.name; }

std::string Lines(const std::vector<std::string>& lines, const std::string& between = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + between;
  return text;
}

// Values wrap after 255. Count(3, 24) gives 24, 25, 26 and so carries on where Count(24) stops,
// which lets two records be checked against one Count(27).
Bytes Count(std::size_t size, std::uint8_t from = 0) {
  Bytes bytes(size);
  for (std::size_t at = 0; at < size; ++at) bytes[at] = static_cast<std::uint8_t>(from + at);
  return bytes;
}

// All of memory in 24-byte records, and the tape that loads it.
std::string FullMemoryTape(int extra) {
  std::string text;
  int records = 0;
  for (std::size_t address = 0; address < kMemorySize; address += 24) {
    const std::size_t size = std::min<std::size_t>(24, kMemorySize - address);
    text += kBetween + RecordLine(static_cast<std::uint16_t>(address),
                                  Bytes(size + (address + 24 >= kMemorySize ? extra : 0), 0xEA));
    ++records;
  }
  // The count includes the final record even when it runs past the top. The reader has to count
  // refused records too, or that case would report a wrong count as a second fault.
  return text + kBetween + LastRecordLine(static_cast<std::uint16_t>(records)) + kBetween;
}

class PaperTapeReading : public ::testing::TestWithParam<TapeCase> {};

TEST_P(PaperTapeReading, GivesThisImageAndTheseFaults) {
  const TapeCase& c = GetParam();
  const Tape tape = TapeFromBytes(c.text, "t.ptp");
  EXPECT_EQ(tape.form, c.form);
  EXPECT_EQ(tape.refusal, "");
  EXPECT_EQ(tape.image.start, c.start);
  EXPECT_EQ(tape.image.bytes, c.image);
  EXPECT_EQ(tape.image.gaps, c.gaps);
  // Reduced to pairs, the faults can be compared with the row in one step, and their order and
  // number are checked along with their text.
  std::vector<std::pair<std::string, std::string>> faults;
  for (const Fault& fault : tape.faults) faults.emplace_back(fault.where, fault.what);
  EXPECT_EQ(faults, c.faults);
  EXPECT_EQ(tape.records.size(), c.records);
  for (const Record& record : tape.records) EXPECT_EQ(record.origin.file, "t.ptp");
}

// Typed-out lines read as mark, byte count, address, data, checksum. In ";03a0b0c0deef03e0" three
// bytes go to $A0B0, and 03+A0+B0+C0+DE+EF is $03E0. A last record has count 00 and the number of
// records in place of the address, so ";0000010001" closes a tape of one. Records that were
// refused still count: NonHexDigit closes with 3 though 2 were read, and no count fault is
// expected. In RecordCutByTheNextMark the first line keeps 8 characters, and the next mark starts
// a fresh record on the same line.
INSTANTIATE_TEST_SUITE_P(
    Tapes, PaperTapeReading,
    ::testing::Values(
        TapeCase{"OneRecord", Lines({RecordLine(0x2000, {0x0D, 0, 0, 'A'}), LastRecordLine(1)}),
                 TapeForm::PaperTape, 0x2000, {0x0D, 0, 0, 'A'}, {}, {}, 1},
        TapeCase{"AsTheMonitorPunchesIt",
                 kBetween + RecordLine(0x0200, Count(24)) + kBetween + RecordLine(0x0218, Count(3, 24)) +
                     kBetween + LastRecordLine(2) + kBetween + "\x13",
                 TapeForm::PaperTape, 0x0200, Count(27), {}, {}, 2},
        TapeCase{"OutOfOrder",
                 Lines({RecordLine(0x1003, {4, 5}), RecordLine(0x1000, {1, 2, 3}), LastRecordLine(2)}),
                 TapeForm::PaperTape, 0x1000, {1, 2, 3, 4, 5}, {}, {}, 2},
        TapeCase{"LaterRecordOverwritesEarlier",
                 Lines({RecordLine(0x1000, {1, 2, 3, 4}), RecordLine(0x1002, {9, 9, 9}),
                        LastRecordLine(2)}),
                 TapeForm::PaperTape, 0x1000, {1, 2, 9, 9, 9}, {}, {}, 2},
        TapeCase{"GapReadsZeroAndIsNamed",
                 Lines({RecordLine(0x1000, {1}), RecordLine(0x1004, {2}), RecordLine(0x1007, {3}),
                        LastRecordLine(3)}),
                 TapeForm::PaperTape, 0x1000, {1, 0, 0, 0, 2, 0, 0, 3},
                 {{0x1001, 0x1003}, {0x1005, 0x1006}}, {}, 3},
        TapeCase{"LowerCaseHex", ";03a0b0c0deef03e0\n;0000010001\n", TapeForm::PaperTape,
                 0xA0B0, {0xC0, 0xDE, 0xEF}, {}, {}, 1},
        TapeCase{"LfLineEnds", Lines({RecordLine(0x10, {7}), LastRecordLine(1)}, "\n"),
                 TapeForm::PaperTape, 0x10, {7}, {}, {}, 1},
        TapeCase{"NulsXoffSpacesAndKimBetween",
                 std::string("\0\0 \x13", 4) + RecordLine(0x10, {7}) + "\r\n\x13\0\0 " +
                     LastRecordLine(1) + "\r\n KIM\r\n",
                 TapeForm::PaperTape, 0x10, {7}, {}, {}, 1},
        TapeCase{"TornTapeKeepsWhatWasRead", Lines({RecordLine(0x10, {7}), RecordLine(0x11, {8})}),
                 TapeForm::PaperTape, 0x10, {7, 8}, {},
                 {{"line 3", "the tape ends without its last record"}}, 2},
        TapeCase{"LastRecordCountsWrong", Lines({RecordLine(0x10, {7}), LastRecordLine(2)}),
                 TapeForm::PaperTape, 0x10, {7}, {},
                 {{"line 2", "the last record counts 2 records, the tape holds 1"}}, 1},
        TapeCase{"LastRecordChecksumWrong", Lines({RecordLine(0x10, {7}), ";0000010002"}),
                 TapeForm::PaperTape, 0x10, {7}, {}, {{"line 2", "checksum error"}}, 1},
        TapeCase{"BadChecksumRecordIsNotUsed",
                 Lines({RecordLine(0x10, {7}), RecordLine(0x11, {8}, 1), LastRecordLine(2)}),
                 TapeForm::PaperTape, 0x10, {7}, {}, {{"line 2", "checksum error"}}, 2},
        TapeCase{"NonHexDigit",
                 Lines({RecordLine(0x10, {7}), ";0100110G0012", RecordLine(0x12, {9}),
                        LastRecordLine(3)}),
                 TapeForm::PaperTape, 0x10, {7, 0, 9}, {{0x11, 0x11}},
                 {{"line 2", "not a hex digit"}}, 2},
        TapeCase{"ShortLine",
                 Lines({RecordLine(0x10, {7}), ";0300110102", LastRecordLine(2)}),
                 TapeForm::PaperTape, 0x10, {7}, {}, {{"line 2", "line shorter than its count"}}, 1},
        TapeCase{"RecordCutByTheNextMark", RecordLine(0x10, {7}).substr(0, 8) + RecordLine(0x20, {1}) +
                                               "\n" + LastRecordLine(2),
                 TapeForm::PaperTape, 0x20, {1}, {}, {{"line 1", "line shorter than its count"}}, 1},
        TapeCase{"NothingUsable", Lines({RecordLine(0x10, {7}, 1), LastRecordLine(1)}),
                 TapeForm::PaperTape, std::nullopt, {}, {}, {{"line 1", "checksum error"}}, 1},
        TapeCase{"EmptyFileIsAnEmptyDump", "", TapeForm::BinaryDump, std::nullopt, {}},
        TapeCase{"SemicolonWithoutHexIsADump", "; comment", TapeForm::BinaryDump, std::nullopt,
                 Bytes({';', ' ', 'c', 'o', 'm', 'm', 'e', 'n', 't'})},
        TapeCase{"MicroAdeCommentIsADump", std::string("\r\0\0;12 A", 8), TapeForm::BinaryDump, std::nullopt,
                 Bytes({'\r', 0, 0, ';', '1', '2', ' ', 'A'})},
        TapeCase{"AllOfMemory", FullMemoryTape(0), TapeForm::PaperTape, 0x0000,
                 Bytes(kMemorySize, 0xEA), {}, {}, 2731},
        TapeCase{"OneByteMoreRunsPastTheTop", FullMemoryTape(1), TapeForm::PaperTape, 0x0000,
                 Bytes(kMemorySize - 16, 0xEA), {},
                 {{"line 2732", "record runs past $FFFF"}}, 2730}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaperTapeDamaged, ChosenDamagedRecordsAreUsedAndSaySo) {
  // RecordLine's 5 spoils the second record's checksum, and the typed last record should end in
  // 0002 but ends in 0003, so both kinds of record are damaged.
  const std::string text =
      Lines({RecordLine(0x10, {7}), RecordLine(0x11, {8}, 5), ";0000020003"});
  const Tape tape = TapeFromBytes(text, "t.ptp", {RecordChoice::DamagedToo});
  EXPECT_EQ(tape.image.bytes, Bytes({7, 8}));
  ASSERT_EQ(tape.faults.size(), 2u);
  EXPECT_EQ(tape.faults[0].what, "checksum error (data used anyway)");
  // The last record holds no data: nothing of it is used.
  EXPECT_EQ(tape.faults[1].what, "checksum error");
  EXPECT_FALSE(tape.records[1].checksumGood);
  // The record keeps the checksum as punched, not the one worked out from its bytes: the right sum
  // is $1A, the tape says $1F.
  EXPECT_EQ(tape.records[1].checksum, 0x0011 + 0x08 + 0x01 + 5);
}

TEST(PaperTapeLines, LoneCrCrLfAndLfEachEndOneLine) {
  const std::string text = "\r\r\n\n" + RecordLine(0x10, {7}, 1) + "\n";
  const Tape tape = TapeFromBytes(text, "t.ptp");
  ASSERT_FALSE(tape.faults.empty());
  EXPECT_EQ(tape.faults[0].where, "line 4");
  EXPECT_EQ(tape.records[0].origin.firstLine, 4);
}

TEST(PaperTapeJoins, RecordsAfterTheLastRecordAreReadAndTheJoinReported) {
  // Both last records say 1 and neither is faulted, so counting has to start again after a last
  // record. The ZZ comes after a complete checksum and does not cost the record its data.
  const std::string text = Lines({RecordLine(0x10, {7}), ";0000010001", RecordLine(0x20, {8}) + "ZZ",
                                  ";0000010001"});
  const Tape tape = TapeFromBytes(text, "t.ptp");
  ASSERT_EQ(tape.records.size(), 2u);
  EXPECT_EQ(tape.records[1].address, 0x20);
  ASSERT_EQ(tape.faults.size(), 2u);
  EXPECT_EQ(tape.faults[0].where, "line 3");
  EXPECT_EQ(tape.faults[0].what, "record after the last record");
  EXPECT_EQ(tape.faults[1].what, "characters after the checksum");
}

TEST(PaperTapeDetection, ADumpThatOnlyStartsAsAPaperTapeStaysADump) {
  // A Micro Ade source whose first line is ";123456 X".
  const std::string dump = std::string("\x0D\x00\x0A;123456 X\x0D\x00\x14@", 16);
  // The mark and six hex digits are all there, but the space after them breaks off the record. An
  // opening that looks right is not enough to make a file a paper tape.
  EXPECT_EQ(TapeFromBytes(dump, "d.bin").form, TapeForm::BinaryDump);
  // A damaged paper tape is still one, whatever starts it.
  EXPECT_EQ(TapeFromBytes("\r\n" + RecordLine(0x10, {7}, 1), "t.ptp").form, TapeForm::PaperTape);
}

TEST(PaperTapeDetection, NeedsTheMarkAndSixHexDigits) {
  EXPECT_TRUE(LooksLikePaperTape(";180200"));
  // The length is passed because the text starts with a NUL, which would otherwise end it at once.
  EXPECT_TRUE(LooksLikePaperTape(std::string("\0\r\n\x13 \t;abcdef", 13)));
  EXPECT_FALSE(LooksLikePaperTape(";18020"));
  EXPECT_FALSE(LooksLikePaperTape("x;180200"));
  EXPECT_FALSE(LooksLikePaperTape(""));
}

}  // namespace
}  // namespace vellmor::tape
