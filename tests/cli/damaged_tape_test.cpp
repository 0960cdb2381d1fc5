// SPDX-License-Identifier: MIT
// Nothing lost, nothing hidden: a batch never replaces what it wrote, a text
// is whole or not written (unless --damaged), copies are copies only when
// they agree, and every fault, note and closing error says what happened.
#include <gtest/gtest.h>

#include "cli_case.h"
#include "paper_tape_builder.h"
#include "recording_fixture.h"
#include "run_program.h"
#include "temp_folder.h"

namespace vellmor {
namespace {

using testing::CliCase;
using testing::LastRecordLine;
using testing::MakeRecord;
using testing::RecordingOf;
using testing::RecordLine;

// Copies by iterators, so the zero bytes in the head of each source line are kept. Going through
// c_str() would end kSource after its first byte.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A Micro Ade source of three lines, 31 bytes at $2000.
const std::string kSource = std::string("\x0D\x00\x0A", 3) + "LDA #1" +
                            std::string("\x0D\x00\x14", 3) + "STA $2000" +
                            std::string("\x0D\x00\x1E", 3) + "RTS" + std::string("\x0D\x00\x28", 3) +
                            "@";
// What kSource must turn into: the three bytes before each line are dropped, each line ends in CR
// LF, and the last head with its "@" gives no line. Cases that expect a whole text compare with
// this, byte for byte.
const std::string kSourceText = "LDA #1\r\nSTA $2000\r\nRTS\r\n";
// Another program of the same size at the same address, saved with the same ID.
const std::string kOtherSource = std::string("\x0D\x00\x0A", 3) + "LDX #1" +
                                 std::string("\x0D\x00\x14", 3) + "STX $2000" +
                                 std::string("\x0D\x00\x1E", 3) + "RTS" +
                                 std::string("\x0D\x00\x28", 3) + "@";
// Differs from kSourceText in two letters, which lie at offsets 5 and 14 of the 31 bytes ($2005
// and $200E). Only the data can tell the two programs apart, and a text put together from both
// would match neither constant.
const std::string kOtherText = "LDX #1\r\nSTX $2000\r\nRTS\r\n";
// 31 bytes from $2000 end at $201E, the range that the messages below print for this record.
const tape::Record kRecord = MakeRecord(0x01, 0x2000, Bytes(kSource));
// ID, address and length equal those of kRecord on purpose: this record must neither be taken for
// a copy of it nor take over its output file.
const tape::Record kOther = MakeRecord(0x01, 0x2000, Bytes(kOtherSource));
// Differs from kRecord in ID, place and length, and is no text. It fills the right channel of the
// two-channel case, so a mix-up of the channels would show in the listing.
const tape::Record kCode = MakeRecord(0x03, 0x0400, {0xEA, 0xEA, 0x00});
// What the monitor punches before each record of a paper tape.
const std::string kBetween = "\r\n" + std::string(6, '\0');
// Another program under kRecord's ID, address and length: all NOPs.
const tape::Record kNops = MakeRecord(0x01, 0x2000, std::vector<std::uint8_t>(31, 0xEA));
// 27 bytes from $FFF0: past $FFFF.
const tape::Record kPastTop = MakeRecord(0x01, 0xFFF0, std::vector<std::uint8_t>(27, 0xEA));

// 100 SYNs, "*", ID, SAL, SAH, then 14 data bytes: torn inside "STA".
constexpr std::size_t kTornInside = 100 + 1 + 6 + 2 * 14;

// Bytes of kSource from `from` up to but not including `to`, so neighbouring parts share the
// number between them: 0-10, 10-20 and 20-31 make up the whole. Loaded at $2000, Part(10, 20)
// covers $200A-$2013. Nothing checks the range; `to` may be at most 31.
std::vector<std::uint8_t> Part(std::size_t from, std::size_t to) {
  return {kSource.begin() + static_cast<long>(from), kSource.begin() + static_cast<long>(to)};
}

// The tapes that every case finds in its folder, built once on the first call and then shared,
// since making the recordings anew for each case would be wasted work. A third argument of 1 to
// RecordLine puts the checksum off by one; the number given to LastRecordLine is the count of
// records before it. In a recording, the flag after the record asks for a damaged byte, the next
// number is the offset of that byte in the data, and the last is how many characters are recorded
// before the tape breaks off. Changing a tape can change the messages of several cases.
const testing::Files& Tapes() {
  static const testing::Files files = {
      {"d1/tape.bin", kSource},
      {"d2/tape.bin", kSource},
      {"tape.bin", kSource},
      {"tape.ptp", RecordLine(0x2000, Part(0, 31)) + "\r\n" + LastRecordLine(1) + "\r\n"},
      // The middle record of three fails its checksum.
      {"hole.ptp", RecordLine(0x2000, Part(0, 10)) + "\r\n" + RecordLine(0x200A, Part(10, 20), 1) +
                       "\r\n" + RecordLine(0x2014, Part(20, 31)) + "\r\n" + LastRecordLine(3) +
                       "\r\n"},
      // The text ends in the first record; the second, after it, failed.
      {"after.ptp", RecordLine(0x2000, Part(0, 31)) + "\r\n" + RecordLine(0x2100, {1, 2}, 1) +
                        "\r\n" + LastRecordLine(2) + "\r\n"},
      // A Micro Ade source whose first line is a comment of six hex digits.
      {"comment.bin", std::string("\x0D\x00\x0A", 3) + ";123456 START" +
                          std::string("\x0D\x00\x14", 3) + "RTS" + std::string("\x0D\x00\x1E", 3) +
                          "@"},
      // Data after the "@" that ends the text.
      {"tail.bin", kSource + std::string(1024, 'X')},
      {"torn.wav", RecordingOf({{kRecord, false, 4, kTornInside}})},
      {"take1.wav", RecordingOf({{kRecord, true, 4}})},
      {"take2.wav", RecordingOf({{kRecord, true, 10}})},
      {"take3.wav", RecordingOf({{kRecord, true, 20}})},
      {"good.wav", RecordingOf({{kRecord}})},
      {"twoprograms.wav", RecordingOf({{kRecord}, {kOther}})},
      {"silence.wav", testing::SilenceOf(1)},
      {"otherbad.wav", RecordingOf({{kRecord}, {kNops, true}})},
      {"othertorn.wav", RecordingOf({{kRecord}, {kNops, false, 4, kTornInside}})},
      // Torn after 20 of its 27 bytes: past $FFFF all the same.
      {"toptorn.wav", RecordingOf({{kPastTop, false, 4, 100 + 1 + 6 + 2 * 20}})},
      // Two programs whose places overlap: ID 01 $0200-$0227, ID 02 $0210-$0217.
      {"overlap.wav", RecordingOf({{MakeRecord(0x01, 0x0200, std::vector<std::uint8_t>(40, 0xEA))},
                                   {MakeRecord(0x02, 0x0210, std::vector<std::uint8_t>(8, 0x60))}})},
      {"empty.wav", RecordingOf({{MakeRecord(0x01, 0x0200, {})}})},
      // A Micro Ade source whose first line is a comment of zeros: it reads
      // as a paper tape's last record.
      {"zeros.bin", std::string("\x0D\x00\x0A", 3) + ";0000000000" + std::string("\x0D\x00\x14", 3) +
                        "RTS" + std::string("\x0D\x00\x1E", 3) + "@"},
  };
  return files;
}

// Holds no code: it is the suite that ties the cases below to the converter. The tape tool has a
// second class, so neither program is run with the other's arguments.
class DamagedConverter : public ::testing::TestWithParam<CliCase> {};

TEST_P(DamagedConverter, ExitStatusMessagesAndFiles) {
  // All of Tapes() is written before the run, so a case can name any of these tapes without
  // listing it; input that a single case needs, such as torn.ptp, goes in the case's own files.
  // The common tapes are also checked afterwards, so a program that wrote over its input would
  // fail in whichever case did it.
  testing::CheckCliCase(VELLMOR_CONVERT_PATH, GetParam(), Tapes());
}

// The message gives the name without its folder, so the same line is expected for d1/tape.bin and
// for d2/tape.bin. A plain dump carries no address, hence no range in brackets as the paper tapes
// and recordings have.
const std::string kInfo = "Tape file  tape.bin, Size =31 is a Micro Ade text file\n";

// Status 1 stands for a fault even when the text was written, as in HoleWrittenOnRequest; notes
// alone give 0. With -q the "Tape file" lines go and the faults stay. The three takes are wrong at
// $2004, $200A and $2014, so two copies outvote one at each address; take1 and take3 alone stand
// one against one, and both addresses must be named as doubted. tail.bin has 31 + 1,024 = 1,055
// bytes, its "@" at offset 30, $001E. A merged text is named after the first file that gave a
// record: torn.asm, though the whole copy is in good.wav.
INSTANTIATE_TEST_SUITE_P(
    Tapes, DamagedConverter,
    ::testing::Values(
        CliCase{"BatchNeverReplacesItsOwnText", {"-d", "out", "d1/tape.bin", "d2/tape.bin"}, 1, "",
                kInfo + kInfo +
                "vellmor-convert: d2/tape.bin: out/tape.asm was already written for d1/tape.bin\n",
                {{"out/tape.asm", kSourceText}}},
        CliCase{"DumpAndPaperTapeOfOneName", {"-q", "tape.bin", "tape.ptp", "good.wav"}, 1, "",
                "vellmor-convert: tape.ptp: tape.asm was already written for tape.bin\n",
                {{"tape.asm", kSourceText}, {"good.asm", kSourceText}}},
        CliCase{"HoleInsideTheTextWritesNothing", {"hole.ptp"}, 1, "",
                "Tape file  hole.ptp [$2000-$201E], Size =31 is a Micro Ade text file\n"
                "Gap $200A-$2013 never loaded, read as $00\n"
                "vellmor-convert: hole.ptp: line 2: checksum error\n"
                "vellmor-convert: hole.ptp: the text would have a hole ($200A-$2013 never loaded): "
                "no text written; --damaged writes it as read\n",
                {{"hole.asm", std::nullopt}}},
        CliCase{"HoleWrittenOnRequest", {"-q", "--damaged", "hole.ptp"}, 1, "",
                "vellmor-convert: hole.ptp: line 2: checksum error (data used anyway)\n",
                {{"hole.asm", kSourceText}}},
        CliCase{"TornTapeWhoseTextRunsOnWritesNothing", {"-q", "torn.ptp"}, 1, "",
                "vellmor-convert: torn.ptp: line 2: the tape ends without its last record\n"
                "vellmor-convert: torn.ptp: the text would have a hole (the text runs on to where "
                "the tape's faults begin): no text written; --damaged writes it as read\n",
                {{"torn.asm", std::nullopt}},
                {{"torn.ptp", RecordLine(0x2000, Part(0, 20)) + "\r\n"}}},
        CliCase{"MicroAdeDumpWhoseCommentIsZeros", {"zeros.bin"}, 0, "",
                "Tape file  zeros.bin, Size =24 is a Micro Ade text file\n",
                {{"zeros.asm", ";0000000000\r\nRTS\r\n"}}},
        CliCase{"TextEndingBeforeTheFaultIsWhole", {"-q", "after.ptp"}, 1, "",
                "vellmor-convert: after.ptp: line 2: checksum error\n",
                {{"after.asm", kSourceText}}},
        CliCase{"MicroAdeDumpThatStartsAsAPaperTape", {"comment.bin"}, 0, "",
                "Tape file  comment.bin, Size =26 is a Micro Ade text file\n",
                {{"comment.asm", ";123456 START\r\nRTS\r\n"}}},
        CliCase{"DataAfterTheTextEndIsNamed", {"tail.bin"}, 0, "",
                "Tape file  tail.bin, Size =1055 is a Micro Ade text file\n"
                "text ends at $001E; 1,024 bytes after it were not converted\n",
                {{"tail.asm", kSourceText}}},
        CliCase{"RecordingOnStandardInput", {"-"}, 1, "",
                "vellmor-convert: (standard input): Recordings are read from files only, not from "
                "standard input\n",
                {}, {}, RecordingOf({{kRecord}})},
        CliCase{"TornRecordNamedInTheClosingError", {"torn.wav"}, 1, "",
                "vellmor-convert: torn.wav: at 0:01.510: ID 01 $2000-$200D: record incomplete\n"
                "Tape file  torn.wav [ID 01 $2000-$200D], Size =14 is a Micro Ade text file\n"
                "vellmor-convert: torn.wav: record ID 01 $2000-$200D breaks off at 0:01.510\n",
                {{"torn.asm", std::nullopt}}},
        CliCase{"TornRecordSavedOnRequest", {"--damaged", "torn.wav"}, 1, "",
                "vellmor-convert: torn.wav: at 0:01.510: ID 01 $2000-$200D: record incomplete "
                "(data used anyway)\n"
                "Tape file  torn.wav [ID 01 $2000-$200D], Size =14 is a Micro Ade text file\n",
                {{"torn.asm", "LDA #1\r\nST\r\n"}}},
        CliCase{"VoteAcrossThreeTakes", {"--merge", "take1.wav", "take2.wav", "take3.wav"}, 0, "",
                "take1.wav: at 0:00.210: ID 01 $2000-$201E: damaged copy, made good by a vote "
                "across 3 copies\n"
                "take2.wav: at 0:00.210: ID 01 $2000-$201E: damaged copy, made good by a vote "
                "across 3 copies\n"
                "take3.wav: at 0:00.210: ID 01 $2000-$201E: damaged copy, made good by a vote "
                "across 3 copies\n"
                "Tape file  take1.wav [ID 01 $2000-$201E], Size =31 is a Micro Ade text file\n",
                {{"take1.asm", kSourceText}}},
        CliCase{"TwoTakesThatDisagreeNameTheirDoubts", {"--merge", "take1.wav", "take3.wav"}, 0,
                "",
                "take1.wav: at 0:00.210: ID 01 $2000-$201E: damaged copy, made good by a vote "
                "across 2 copies\n"
                "take1.wav: at 0:00.210: ID 01 $2000-$201E: the vote doubted $2004 at 0:00.210, "
                "$2014 at 0:00.210\n"
                "take3.wav: at 0:00.210: ID 01 $2000-$201E: damaged copy, made good by a vote "
                "across 2 copies\n"
                "Tape file  take1.wav [ID 01 $2000-$201E], Size =31 is a Micro Ade text file\n",
                {{"take1.asm", kSourceText}}},
        CliCase{"FilesWithoutARecordAreReportedEachOnItsOwn",
                {"--merge", "tape.bin", "silence.wav", "good.wav"}, 1, "",
                "vellmor-convert: tape.bin: Not a recording: --merge takes recordings only\n"
                "vellmor-convert: silence.wav: no KIM-1 record found\n"
                "Tape file  good.wav [ID 01 $2000-$201E], Size =31 is a Micro Ade text file\n",
                {{"good.asm", kSourceText}, {"tape.asm", std::nullopt}}},
        CliCase{"TornCopyBesideAGoodOneIsANote", {"--merge", "torn.wav", "good.wav"}, 0, "",
                "torn.wav: at 0:01.510: ID 01 $2000-$200D: torn copy, another copy read well\n"
                "Tape file  torn.wav [ID 01 $2000-$201E], Size =31 is a Micro Ade text file\n",
                {{"torn.asm", kSourceText}}},
        CliCase{"TwoProgramsAlikeInAllButTheirData", {"twoprograms.wav"}, 0, "",
                "twoprograms.wav: at 0:02.144: ID 01 $2000-$201E: another record with this ID, "
                "address and length holds other data; both kept\n"
                "Tape file  twoprograms.wav [ID 01 $2000-$201E], Size =31 is a Micro Ade text file\n"
                "Tape file  twoprograms.wav [ID 01 $2000-$201E], Size =31 is a Micro Ade text file\n",
                {{"twoprograms-01.asm", kSourceText}, {"twoprograms-01-2.asm", kOtherText}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A class apart from DamagedConverter, so that both suites can use the instance name "Tapes" and
// still have their own lists of cases.
class DamagedTapeTool : public ::testing::TestWithParam<CliCase> {};

TEST_P(DamagedTapeTool, ExitStatusMessagesAndFiles) {
  // The same tapes as for the converter, run through the other program: a change to a tape has to
  // be checked against the expected messages of both lists.
  testing::CheckCliCase(VELLMOR_TAPE_PATH, GetParam(), Tapes());
}

const std::string kJoined = RecordLine(0x2000, {1, 2}) + "\r\n" + LastRecordLine(1) + "\r\n" +
                            RecordLine(0x3000, {3, 4}) + "XY\r\n" + LastRecordLine(1) + "\r\n";

// Paper tape is written with at most 24 bytes a line: 40 bytes from $0200 give 24 there and 16 at
// $0218. For hole.ptp the 31 bytes give 24 and 7; the damaged $200A-$2013 lies within the first
// line, up to $2017, so only that line's checksum is off by one. A record of 20 bytes at $FFF0
// would end at $10003, so the message gives its length and no range. A recording with one record
// gives good.bin; with several, the ID is added, and "-2" when the ID repeats. In g.ptp the gap
// splits the data into two records under one ID.
INSTANTIATE_TEST_SUITE_P(
    Tapes, DamagedTapeTool,
    ::testing::Values(
        CliCase{"DumpOfOneRecordIsNamedAfterItsRecording", {"dump", "good.wav"}, 0, "",
                "good.wav: 0:00.210-0:01.914: ID 01, $2000-$201E, 31 bytes, checksum good, Micro "
                "Ade text -> good.bin\n",
                {{"good.bin", kSource}, {"good-01.bin", std::nullopt}}},
        CliCase{"DumpBatchNeverReplacesItsOwnFile", {"dump", "-q", "-d", "out", "d1/tape.bin", "tape.ptp"},
                1, "", "vellmor-tape: tape.ptp: out/tape.bin was already written for d1/tape.bin\n",
                {{"out/tape.bin", kSource}}},
        CliCase{"TornDumpSaysItIsTorn", {"dump", "-q", "--damaged", "torn.wav"}, 1, "",
                "vellmor-tape: torn.wav: at 0:01.510: ID 01 $2000-$200D: record incomplete (data "
                "used anyway)\n",
                {{"torn.bin", kSource.substr(0, 14)}}},
        // A damaged or torn record of other data under a good record's ID,
        // address and length is no copy: its fault is told, and it is
        // written as a record of its own.
        CliCase{"DamagedRecordOfAnotherProgramIsItsOwn", {"dump", "-q", "--damaged", "otherbad.wav"}, 1, "",
                "vellmor-tape: otherbad.wav: at 0:02.144: ID 01 $2000-$201E: checksum error (data used anyway)\n",
                {{"otherbad-01.bin", kSource}, {"otherbad-01-2.bin", std::string(4, '\xEA') + "\xE5" + std::string(26, '\xEA')}}},
        CliCase{"TornRecordOfAnotherProgramIsItsOwn", {"dump", "-q", "--damaged", "othertorn.wav"}, 1, "",
                "vellmor-tape: othertorn.wav: at 0:03.444: ID 01 $2000-$200D: record incomplete (data used anyway)\n",
                {{"othertorn-01.bin", kSource}, {"othertorn-01-2.bin", std::string(14, '\xEA')}}},
        CliCase{"TornRecordPastTheTopIsAFaultNotAWrappedRange", {"info", "toptorn.wav"}, 1, "",
                "vellmor-tape: toptorn.wav: at 0:00.210: ID 01 $FFF0 (20 bytes): record runs past $FFFF\n"
                "vellmor-tape: toptorn.wav: ID 01 $FFF0 (20 bytes): record runs past $FFFF at 0:00.210\n"},
        // Programs in one recording are never laid over each other.
        CliCase{"PaperTapeOfEachProgram", {"ptp", "-q", "overlap.wav"}, 0, "", "",
                {{"overlap-01.ptp", kBetween + RecordLine(0x0200, std::vector<std::uint8_t>(24, 0xEA)) +
                                        kBetween + RecordLine(0x0218, std::vector<std::uint8_t>(16, 0xEA)) +
                                        kBetween + LastRecordLine(2) + "\r\n"},
                 {"overlap-02.ptp", kBetween + RecordLine(0x0210, std::vector<std::uint8_t>(8, 0x60)) +
                                        kBetween + LastRecordLine(1) + "\r\n"},
                 {"overlap.ptp", std::nullopt}}},
        CliCase{"PaperTapesOfSeveralProgramsTakeNoOutput", {"ptp", "-o", "x.ptp", "overlap.wav"}, 1, "",
                "vellmor-tape: overlap.wav: 2 records give as many paper tapes: leave out --output for one "
                "file each\n",
                {{"x.ptp", std::nullopt}}},
        // Used in spite of its damage, a record keeps it: the line that
        // holds its bytes is off by as much as its checksum was.
        CliCase{"PaperTapeKeepsTheDamageOfARecordUsed", {"ptp", "-q", "--damaged", "-o", "out.ptp", "hole.ptp"}, 1,
                "", "vellmor-tape: hole.ptp: line 2: checksum error (data used anyway)\n",
                {{"out.ptp", kBetween + RecordLine(0x2000, Part(0, 24), 1) + kBetween +
                                 RecordLine(0x2018, Part(24, 31)) + kBetween + LastRecordLine(2) + "\r\n"}}},
        CliCase{"ListOfAnEmptyRecordSaysSo", {"list", "empty.wav"}, 1, "",
                "vellmor-tape: empty.wav: no record holds a byte: nothing to list\n",
                {{"empty.s", std::nullopt}}},
        CliCase{"RecordsAfterTheLastRecordAreRead", {"info", "j.ptp"}, 1,
                "j.ptp: paper tape, 2 records, 2 faults\n"
                "  line 1: ID --, $2000-$2001, 2 bytes, checksum good, not text\n"
                "  line 3: ID --, $3000-$3001, 2 bytes, checksum good, not text\n"
                "  image: $2000-$3001, 4098 bytes, not text\n"
                "  gap: $2002-$2FFF, read as $00\n"
                "  fault: line 3: record after the last record\n"
                "  fault: line 3: characters after the checksum\n",
                "", {}, {{"j.ptp", kJoined}}},
        CliCase{"RecordPastTheTopIsAFault", {"info", "top.wav"}, 1, "",
                "vellmor-tape: top.wav: at 0:00.210: ID 01 $FFF0 (27 bytes): record runs past $FFFF\n"
                "vellmor-tape: top.wav: ID 01 $FFF0 (27 bytes): record runs past $FFFF at 0:00.210\n",
                {}, {{"top.wav", RecordingOf({{MakeRecord(0x01, 0xFFF0, std::vector<std::uint8_t>(27, 0xEA))}})}}},
        CliCase{"EachChannelsRecordIsKept", {"info", "lr.wav"}, 0,
                "lr.wav: recording, 2 records\n"
                "  0:00.210-0:01.914: ID 01, $2000-$201E, 31 bytes, checksum good, Micro Ade text, "
                "left channel\n"
                "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                "  0:00.210-0:01.363: ID 03, $0400-$0402, 3 bytes, checksum good, not text, right "
                "channel\n"
                "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                "  image: $0400-$201E, 7199 bytes, not text\n"
                "  gap: $0403-$1FFF, read as $00\n",
                "", {},
                {{"lr.wav", testing::TwoChannelRecordingOf({{kRecord}}, {{kCode}})}}},
        CliCase{"WavOfAPaperTapeWithAGapIsOneRecordPerRun",
                {"wav", "--id", "02", "-o", "out.wav", "g.ptp"}, 0, "",
                "g.ptp: ID 02 $2000-$2001, 2 bytes, not text, normal speed, 44100 Hz -> out.wav\n"
                "g.ptp: ID 02 $3000-$3001, 2 bytes, not text, normal speed, 44100 Hz -> out.wav\n",
                {}, {{"g.ptp", RecordLine(0x2000, {1, 2}) + "\r\n" + RecordLine(0x3000, {3, 4}) +
                                   "\r\n" + LastRecordLine(2) + "\r\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged recorded record used on request is recorded again as damaged:
// reading the new recording finds the same fault, not a good record.
TEST(DamagedRecordRecordedAgain, KeepsItsChecksumAsRead) {
  // Two steps for each source: "wav" records the damaged data again, then "info" reads the new
  // recording. Had "wav" worked out a fresh checksum for the data as read, the damage would be
  // there unseen and "info" would call the record good.
  const testing::TempFolder folder;
  for (const auto& [name, bytes] : Tapes()) {
    // The only two tapes needed: a damaged record by itself, and one that follows a good record.
    if (name == "take1.wav" || name == "otherbad.wav") folder.Write(name, bytes);
  }
  // Both rounds write again.wav in the same folder, so the second run must replace the first one's
  // file, or "info" would look at the wrong recording. A batch refuses to replace only what the
  // same run wrote.
  for (const char* source : {"take1.wav", "otherbad.wav"}) {
    testing::ProgramRun wav;
    // Without --damaged the faulty record would not be used, and there would be nothing to record
    // again.
    wav.arguments = {VELLMOR_TAPE_PATH, "wav", "-q", "--damaged", "-o", "again.wav", source};
    wav.workingFolder = folder.path();
    // 1 is the expected answer, not a failure to write: using damaged data still counts as a
    // fault. EXPECT, not ASSERT, lets the second source be tried when the first fails; the name
    // behind each check tells which it was.
    EXPECT_EQ(testing::RunProgram(wav).exitStatus, 1) << source;
    testing::ProgramRun info;
    info.arguments = {VELLMOR_TAPE_PATH, "info", "again.wav"};
    info.workingFolder = folder.path();
    const testing::ProgramResult shown = testing::RunProgram(info);
    // "info" must find the fault by itself, from the sound alone: nothing but again.wav is handed
    // to it.
    EXPECT_EQ(shown.exitStatus, 1) << source;
    // Looks for the bad record and not for the absence of a good one, since the recording made
    // from otherbad.wav may rightly hold its good record too.
    EXPECT_NE(shown.standardOutput.find("checksum bad"), std::string::npos) << source << shown.standardOutput;
    // The listing shows the state of the record, this line the fault. The line break right after
    // "error" matters: it rules out the form that ends in "(data used anyway)", which belongs to
    // runs with --damaged.
    EXPECT_NE(shown.standardOutput.find(": checksum error\n"), std::string::npos) << source << shown.standardOutput;
  }
}

}  // namespace
}  // namespace vellmor
