// SPDX-License-Identifier: MIT
// vellmor-tape list: listings of each form of tape, written where dump
// writes, that ca65 assembles back to the tape's bytes.
#include <gtest/gtest.h>

#include "ca65_oracle.h"
#include "cli_case.h"
#include "paper_tape_builder.h"
#include "recording_fixture.h"
#include "run_program.h"
#include "temp_folder.h"

namespace vellmor {
namespace {

using testing::Bytes;
using testing::CliCase;

// Ends the messages about a malformed command line. The missing address of a dump also gives
// status 2, but without this hint.
const std::string kUsageHint = "Try 'vellmor-tape --help' for more information.\n";

// A small program: print "HI" through the monitor, then data.
const std::vector<std::uint8_t> kProgram = {0xA2, 0x00,        // ldx #$00
                                            0xBD, 0x0A, 0x02,  // lda L020A,x
                                            0x20, 0xA0, 0x1E,  // jsr OUTCH
                                            0xE8,              // inx
                                            0x60,              // rts
                                            'H',  'I',  0x00};

// Puts the program's path in front of the arguments and runs it inside the folder, so the tests
// use bare file names and the messages can be compared without a path. The vector is taken by
// value because it is changed and then moved into the run.
testing::ProgramResult RunTool(const testing::TempFolder& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), VELLMOR_TAPE_PATH);
  testing::ProgramRun run;
  run.arguments = std::move(arguments);
  run.workingFolder = folder.path();
  return testing::RunProgram(run);
}

// The real check of a listing: ca65 has to turn it back into the given bytes when assembled at
// `start`. The ASSERT leaves only this helper, not the test that called it, so later checks in the
// test still run.
void ExpectAssemblesTo(const std::string& listing, std::uint16_t start, const std::string& bytes) {
  const testing::Assembly assembly = testing::AssembleListing(listing, start);
  ASSERT_TRUE(assembly.assembled) << assembly.messages << "\n" << listing;
  EXPECT_EQ(assembly.bytes, bytes) << listing;
}

// Keeps zero bytes, which kProgram contains, because it builds from iterators and not from a C
// string.
std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(TapeList, DumpAtAnAddressWithEntries) {
  const testing::TempFolder folder;
  // 13 bytes loaded at $0200 end at $020C, and the text HI starts at offset 10, $020A, the address
  // that the lda in the program uses.
  folder.Write("prog.bin", AsString(kProgram));
  const testing::ProgramResult result =
      RunTool(folder, {"list", "--address", "0200", "--entry", "200,20A", "prog.bin"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  // Progress goes to standard error, which leaves standard output free for a listing sent to "-".
  EXPECT_EQ(result.standardError, "prog.bin: $0200-$020C, 13 bytes, listing -> prog.s\n");
  const std::string listing = folder.Read("prog.s");
  EXPECT_NE(listing.find("; From prog.bin (binary dump), loaded at $0200\n"), std::string::npos);
  // The entries were given as 200 and 20A and come back as four digits with a $ sign. The second
  // points at the data after the rts, and the bytes must still come out the same.
  EXPECT_NE(listing.find("; Entries: $0200, $020A\n"), std::string::npos) << listing;
  // The suggested command assembles to prog-ca65.bin, so following it does not overwrite prog.bin,
  // the input.
  EXPECT_NE(listing.find(";   cl65 -t none -C kim.cfg -o prog-ca65.bin prog.s\n"), std::string::npos);
  // The operand A0 1E is $1EA0, low byte first, and is listed under the name OUTCH.
  EXPECT_NE(listing.find("\n        jsr     OUTCH\n"), std::string::npos) << listing;
  ExpectAssemblesTo(listing, 0x0200, AsString(kProgram));
}

TEST(TapeList, ToStandardOutput) {
  const testing::TempFolder folder;
  folder.Write("prog.bin", AsString(kProgram));
  const testing::ProgramResult result =
      RunTool(folder, {"list", "-q", "-o", "-", "--address=$1000", "prog.bin"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  // With -q nothing is said, and the listing is the whole output.
  EXPECT_EQ(result.standardError, "");
  // The header still suggests the name prog.s, taken from the input, although no such file is
  // written.
  EXPECT_NE(result.standardOutput.find(" -o prog-ca65.bin prog.s\n"), std::string::npos);
  // At $1000 the program's own data address $020A lies outside the listing's range $1000-$100C,
  // and the operand must still assemble to the same bytes.
  ExpectAssemblesTo(result.standardOutput, 0x1000, AsString(kProgram));
  EXPECT_FALSE(testing::Exists(folder / "prog.s"));
}

// Two records with a gap between them: the gap comes back as zeros.
TEST(TapeList, PaperTapeWithAGap) {
  const testing::TempFolder folder;
  // The first ten bytes fill $0200-$0209. The other three are placed at $0210 instead of $020A,
  // which leaves $020A-$020F, six bytes, unfilled.
  const std::vector<std::uint8_t> low(kProgram.begin(), kProgram.begin() + 10);
  const std::vector<std::uint8_t> high(kProgram.begin() + 10, kProgram.end());
  folder.Write("p.ptp", testing::RecordLine(0x0200, low) + "\r\n" +
                            testing::RecordLine(0x0210, high) + "\r\n" +
                            testing::LastRecordLine(2) + "\r\n");
  const testing::ProgramResult result = RunTool(folder, {"list", "p.ptp"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  // 19 bytes are 10 + 6 + 3, so the gap counts in the size.
  EXPECT_EQ(result.standardError, "p.ptp: $0200-$0212, 19 bytes, listing -> p.s\n");
  const std::string listing = folder.Read("p.s");
  EXPECT_NE(listing.find("; From p.ptp (paper tape)\n"
                         "; Record 1: line 1, $0200-$0209, checksum $"),
            std::string::npos)
      << listing;
  // The gap is one .res of six zeros, not six separate bytes of data.
  EXPECT_NE(listing.find(".res    6, $00"), std::string::npos) << listing;
  ExpectAssemblesTo(listing, 0x0200,
                    AsString(low) + std::string(6, '\0') + AsString(high));
}

// A dump and a paper tape of one name would both be listed as prog.s: the
// second is refused, and the first listing stays as it was written.
TEST(TapeList, BatchNeverReplacesItsOwnListing) {
  // The address is given for the dump alone; the paper tape brings its own, $0300, so the bytes in
  // prog.s show which input they came from.
  const testing::TempFolder folder;
  folder.Write("prog.bin", AsString(kProgram));
  folder.Write("prog.ptp", testing::RecordLine(0x0300, {0xEA, 0x60}) + "\r\n" +
                               testing::LastRecordLine(1) + "\r\n");
  const testing::ProgramResult result =
      RunTool(folder, {"list", "-q", "--address", "0200", "prog.bin", "prog.ptp"});
  // Status 1 although the first listing was written: one refused input is enough.
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError, "vellmor-tape: prog.ptp: prog.s was already written for prog.bin\n");
  ExpectAssemblesTo(folder.Read("prog.s"), 0x0200, AsString(kProgram));
}

// A lone recorded record is listed under its recording's name, as dump
// names its file (side.bin), not as one of several (side-01.s).
TEST(TapeList, LoneRecordNamedAsDumpNamesIt) {
  const testing::TempFolder folder;
  folder.Write("side.wav", testing::RecordingOf({{testing::MakeRecord(0x01, 0x0200, kProgram)}}));
  const testing::ProgramResult listed = RunTool(folder, {"list", "side.wav"});
  EXPECT_EQ(listed.exitStatus, 0) << listed.standardError;
  EXPECT_EQ(listed.standardError, "side.wav: ID 01, $0200-$020C, 13 bytes, listing -> side.s\n");
  ExpectAssemblesTo(folder.Read("side.s"), 0x0200, AsString(kProgram));
  EXPECT_FALSE(testing::Exists(folder / "side-01.s"));
  // Dumps into the same folder to compare the two names directly, side.s and side.bin.
  const testing::ProgramResult dumped = RunTool(folder, {"dump", "-q", "side.wav"});
  EXPECT_EQ(dumped.exitStatus, 0) << dumped.standardError;
  EXPECT_EQ(folder.Read("side.bin"), AsString(kProgram));
}

// A recording made by the project's own encoder, two records: a listing
// each, named as dump names its files.
TEST(TapeList, RecordingGivesOneListingPerRecord) {
  // The IDs differ here, so the names need no further number; RecordsToStandardOutput covers two
  // records with one ID.
  const testing::TempFolder folder;
  const std::vector<std::uint8_t> second = {0xA9, 0x41, 0x4C, 0xA0, 0x1E};  // lda #'A', jmp OUTCH
  folder.Write("side.wav", testing::RecordingOf({{testing::MakeRecord(0x01, 0x0200, kProgram)},
                                                 {testing::MakeRecord(0x02, 0x0300, second)}}));
  const testing::ProgramResult result = RunTool(folder, {"list", "side.wav"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardError,
            "side.wav: ID 01, $0200-$020C, 13 bytes, listing -> side-01.s\n"
            "side.wav: ID 02, $0300-$0304, 5 bytes, listing -> side-02.s\n");
  const std::string first = folder.Read("side-01.s");
  // The match stops before the time, which depends on the encoder.
  EXPECT_NE(first.find("; From side.wav (recording), record 1 of 2\n; Record: ID 01 at "),
            std::string::npos)
      << first;
  ExpectAssemblesTo(first, 0x0200, AsString(kProgram));
  ExpectAssemblesTo(folder.Read("side-02.s"), 0x0300, AsString(second));

  const testing::ProgramResult oneFile = RunTool(folder, {"list", "-q", "-o", "x.s", "side.wav"});
  // Status 1, not 2: the command line is well formed, and only reading side.wav shows that it
  // holds two records. Two input names with one --output are refused with 2 in the usage cases.
  EXPECT_EQ(oneFile.exitStatus, 1);
  EXPECT_EQ(oneFile.standardError,
            "vellmor-tape: side.wav: 2 records give as many listings: leave out --output for one "
            "file each\n");
  EXPECT_FALSE(testing::Exists(folder / "x.s"));
}

// A tape with faults is still listed from what could be read; the faults
// are errors and the status says so.
TEST(TapeList, FaultsReportedGoodRecordsListed) {
  const testing::TempFolder folder;
  const std::vector<std::uint8_t> low(kProgram.begin(), kProgram.begin() + 10);
  const std::vector<std::uint8_t> high(kProgram.begin() + 10, kProgram.end());
  folder.Write("d.ptp", testing::RecordLine(0x0200, low) + "\n" +
                            testing::RecordLine(0x020A, high, 1) + "\n");
  const testing::ProgramResult result = RunTool(folder, {"list", "-q", "d.ptp"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "vellmor-tape: d.ptp: line 2: checksum error\n"
            "vellmor-tape: d.ptp: line 3: the tape ends without its last record\n");
  const std::string listing = folder.Read("d.s");
  // The bad record is still named in the header, with its line and addresses.
  EXPECT_NE(listing.find("; Record 2: line 2, $020A-$020C, checksum $"), std::string::npos)
      << listing;
  // Only the ten good bytes are assembled; the three of the failed record are not in the code.
  ExpectAssemblesTo(listing, 0x0200, AsString(low));
}

// Several records to standard output: one listing after the other.
TEST(TapeList, RecordsToStandardOutput) {
  const testing::TempFolder folder;
  folder.Write("side.wav", testing::RecordingOf({{testing::MakeRecord(0x01, 0x0200, kProgram)},
                                                 {testing::MakeRecord(0x01, 0x0300, {0x60})}}));
  const testing::ProgramResult result = RunTool(folder, {"list", "-q", "-o", "-", "side.wav"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  // Searches from position 1 to pass over the heading of the first listing and find the start of
  // the second.
  const std::size_t second = result.standardOutput.find("; 6502 listing", 1);
  // Must stop here if there is no second heading, since substr throws when given npos.
  ASSERT_NE(second, std::string::npos) << result.standardOutput;
  ExpectAssemblesTo(result.standardOutput.substr(0, second), 0x0200, AsString(kProgram));
  ExpectAssemblesTo(result.standardOutput.substr(second), 0x0300, "\x60");
  // Both records have ID 01, so the second gets the suffix -2 in its suggested names, as it would
  // in a file name.
  EXPECT_NE(result.standardOutput.find(" -o side-01-2-ca65.bin side-01-2.s\n"), std::string::npos)
      << result.standardOutput;
}

class TapeListUsage : public ::testing::TestWithParam<CliCase> {};

TEST_P(TapeListUsage, ExitStatusMessagesAndFiles) {
  // The folder holds m.bin alone. The case that also names n.bin gets only the usage message, so
  // it is refused before that absent file is noticed.
  testing::CheckCliCase(VELLMOR_TAPE_PATH, GetParam(), {{"m.bin", AsString(kProgram)}});
}

// Status 2 stands for a command that cannot be carried out as given, status 1 for an input that is
// refused. In RunningPastFfffIsRefused, $FFF8 leaves room for 8 bytes up to $FFFF, and the dump
// has 13. No listing is written for it, not even of the part that fits.
INSTANTIATE_TEST_SUITE_P(
    Usage, TapeListUsage,
    ::testing::Values(
        CliCase{"DumpNeedsAnAddress", {"list", "m.bin"}, 2, "",
                "vellmor-tape: m.bin: a binary dump has no address: give --address\n",
                {{"m.s", std::nullopt}}},
        CliCase{"EntryIsForList", {"dump", "--entry", "2000", "m.bin"}, 2, "",
                "vellmor-tape: --entry is for list only\n" + kUsageHint},
        CliCase{"EntryNotHex", {"list", "--address", "2000", "--entry", "2000,x", "m.bin"}, 2, "",
                "vellmor-tape: --entry needs hex addresses separated by commas, not '2000,x'\n" +
                    kUsageHint},
        CliCase{"OutputTakesOneFile", {"list", "-o", "a.s", "m.bin", "n.bin"}, 2, "",
                "vellmor-tape: list --output takes only one file (or \"-\" for standard output)\n" +
                    kUsageHint},
        CliCase{"RunningPastFfffIsRefused", {"list", "--address", "FFF8", "m.bin"}, 1, "",
                "vellmor-tape: m.bin: 13 bytes from $FFF8 run past $FFFF\n", {{"m.s", std::nullopt}}},
        CliCase{"NeverOverTheInput", {"list", "-q", "--address", "0200", "-o", "m.bin", "m.bin"}, 1,
                "", "vellmor-tape: m.bin: Refusing to overwrite an input dump\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellmor
