// SPDX-License-Identifier: MIT
// vellmor-tape as scripts use it: each command's answers, files and statuses.
#include <gtest/gtest.h>

#include "cli_case.h"
#include "dump_names.h"
#include "paper_tape_builder.h"
#include "run_program.h"
#include "temp_folder.h"

namespace vellmor {
namespace {

using testing::Bytes;
using testing::CliCase;
using testing::LastRecordLine;
using testing::RecordLine;

// A Micro Ade source, as a dump and as a paper tape of two records at $2000.
const std::string kDump = Bytes({0x0D, 0x00, 0x0A, 'L', 'D', 'A', 0x0D, 0x00, 0x14, '@'});
// Takes a half-open range of offsets into kDump, so offset n stands for address $2000 + n on the
// tapes below. The constants built from it read kDump while they are initialised, and within one
// source file that happens in order of declaration, so kDump has to stay above them.
std::vector<std::uint8_t> DumpBytes(std::size_t from, std::size_t to) {
  return std::vector<std::uint8_t>(kDump.begin() + from, kDump.begin() + to);
}
// The split falls just before the second 0x0D: offsets 0 to 5 make $2000-$2005 and offsets 6 to 9
// make $2006-$2009. Both records therefore begin with 0x0D, and info calls both Micro Ade text.
// The argument of LastRecordLine is the number of records before it, so it has to change along
// with them.
const std::string kTape = RecordLine(0x2000, DumpBytes(0, 6)) + "\r\n" +
                          RecordLine(0x2006, DumpBytes(6, 10)) + "\r\n" + LastRecordLine(2) +
                          "\r\n";
// The same bytes as vellmor-tape punches them: one record, NULs before each.
const std::string kBetween = "\r\n" + std::string(6, '\0');
// Expected output for kDump at any start address, compared byte for byte with files and with
// standard output. The ten bytes fit in one record, hence the count of 1. The tape opens with
// kBetween as well, so its first characters are a line end and six NULs rather than the record.
std::string PunchedTape(std::uint16_t address) {
  return kBetween + RecordLine(address, DumpBytes(0, 10)) + kBetween + LastRecordLine(1) + "\r\n";
}
// Follows the message of a wrongly given command line, which ends with status 2. The one status 2
// case without it is DumpNeedsAnAddress, where the command line is well formed but the file turns
// out to need an option.
const std::string kUsageHint = "Try 'vellmor-tape --help' for more information.\n";

// Each case runs in a fresh folder holding p.ptp (the paper tape) and m.bin
// (the dump) plus its own files.
class TapeTool : public ::testing::TestWithParam<CliCase> {};

// Runs the built program itself, so a case sees what a script would see. A case gives its name,
// arguments, exit status, standard output, standard error, the files to find afterwards and the
// extra files to put in the folder first. std::nullopt instead of contents means that the file
// must not exist after the run.
TEST_P(TapeTool, ExitStatusMessagesAndFiles) {
  testing::CheckCliCase(VELLMOR_TAPE_PATH, GetParam(), {{"p.ptp", kTape}, {"m.bin", kDump}});
}

// Three things are wrong here at once. Offsets 4 and 5 are in no record, the second record has a
// bad checksum (the last argument, 1), and the closing record is absent. The third record repeats
// offsets 8 and 9 with a good checksum, so those two bytes survive even when the second record is
// dropped. Its data begins with 0x14 instead of 0x0D, which is why info calls it "not text".
const std::string kDamagedTape = RecordLine(0x2000, DumpBytes(0, 4)) + "\n" +
                                 RecordLine(0x2006, DumpBytes(6, 10), 1) + "\n" +
                                 RecordLine(0x2008, DumpBytes(8, 10));

// Faults in a tape are part of info's answer and go to standard output, while a file that can't be
// read is reported on standard error; both give status 1. In GapsAndFaults the bad record fills
// nothing, so the gap runs from $2004 up to $2007, where the good third record takes over. The
// 65537 bytes of big.bin are one more than the limit.
INSTANTIATE_TEST_SUITE_P(
    Info, TapeTool,
    ::testing::Values(
        CliCase{"EachForm", {"info", "p.ptp", "m.bin"}, 0,
                "p.ptp: paper tape, 2 records\n"
                "  line 1: ID --, $2000-$2005, 6 bytes, checksum good, Micro Ade text\n"
                "  line 2: ID --, $2006-$2009, 4 bytes, checksum good, Micro Ade text\n"
                "  image: $2000-$2009, 10 bytes, Micro Ade text\n"
                "m.bin: binary dump, 10 bytes, Micro Ade text\n",
                ""},
        CliCase{"GapsAndFaults", {"info", "d.ptp"}, 1,
                "d.ptp: paper tape, 3 records, 2 faults\n"
                "  line 1: ID --, $2000-$2003, 4 bytes, checksum good, Micro Ade text\n"
                "  line 2: ID --, $2006-$2009, 4 bytes, checksum bad, Micro Ade text\n"
                "  line 3: ID --, $2008-$2009, 2 bytes, checksum good, not text\n"
                "  image: $2000-$2009, 10 bytes, Micro Ade text\n"
                "  gap: $2004-$2007, read as $00\n"
                "  fault: line 2: checksum error\n"
                "  fault: line 3: the tape ends without its last record\n",
                "", {}, {{"d.ptp", kDamagedTape}}},
        CliCase{"MissingFileDoesNotStopTheOthers", {"info", "nope.ptp", "m.bin"}, 1,
                "m.bin: binary dump, 10 bytes, Micro Ade text\n",
                "vellmor-tape: nope.ptp: File not found\n"},
        CliCase{"TooLargeDump", {"info", "big.bin"}, 1, "",
                "vellmor-tape: big.bin: Larger than 65536 bytes\n", {},
                {{"big.bin", std::string(65537, 'A')}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two d.ptp cases differ in what becomes of the record with the bad checksum. Left out, it
// gives 4 bytes, 4 zeros and 2 bytes; used on request, it fills $2006 and $2007, giving 4 bytes, 2
// zeros and 4 bytes. Either way d.bin is ten bytes long, so later bytes keep their addresses, and
// the status is 1 although a file was written. Without -q the summary goes to standard error, not
// standard output.
INSTANTIATE_TEST_SUITE_P(
    Dump, TapeTool,
    ::testing::Values(
        CliCase{"BesideTheTape", {"dump", "p.ptp"}, 0, "",
                "p.ptp: $2000-$2009, 10 bytes, Micro Ade text -> p.bin\n", {{"p.bin", kDump}}},
        CliCase{"IntoAFolderMadeOnDemand", {"dump", "-q", "-d", "out/deeper", "p.ptp"}, 0, "", "",
                {{"out/deeper/p.bin", kDump}, {"p.bin", std::nullopt}}},
        CliCase{"NeverOverTheInput", {"dump", "-q", "m.bin"}, 1, "",
                "vellmor-tape: m.bin: Refusing to overwrite an input dump\n"},
        CliCase{"FaultsReportedGoodRecordsKept", {"dump", "-q", "d.ptp"}, 1, "",
                "vellmor-tape: d.ptp: line 2: checksum error\n"
                "vellmor-tape: d.ptp: line 3: the tape ends without its last record\n",
                {{"d.bin", kDump.substr(0, 4) + std::string(4, '\0') + kDump.substr(8)}},
                {{"d.ptp", kDamagedTape}}},
        CliCase{"DamagedRecordsOnRequest", {"dump", "-q", "--damaged", "d.ptp"}, 1, "",
                "vellmor-tape: d.ptp: line 2: checksum error (data used anyway)\n"
                "vellmor-tape: d.ptp: line 3: the tape ends without its last record\n",
                {{"d.bin", kDump.substr(0, 4) + std::string(2, '\0') + kDump.substr(6)}},
                {{"d.ptp", kDamagedTape}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The last address is start + length - 1: ten bytes from $FFF6 end exactly at $FFFF, while from
// $FFF8 they would end at $10001 and are refused with no file made. The cases also cover the
// accepted spellings of an address: plain, with $ or 0x, in either letter case and with three
// digits. A paper tape brings its own address, which --address replaces, and its two records come
// out as one.
INSTANTIATE_TEST_SUITE_P(
    PaperTape, TapeTool,
    ::testing::Values(
        CliCase{"OfADump", {"ptp", "--address", "2000", "m.bin"}, 0, "",
                "m.bin: $2000-$2009, 10 bytes, Micro Ade text -> m.ptp\n",
                {{"m.ptp", PunchedTape(0x2000)}}},
        CliCase{"ToStandardOutput", {"ptp", "-q", "-o", "-", "--address=$0200", "m.bin"}, 0,
                PunchedTape(0x0200), ""},
        CliCase{"DumpNeedsAnAddress", {"ptp", "m.bin"}, 2, "",
                "vellmor-tape: m.bin: a binary dump has no address: give --address\n",
                {{"m.ptp", std::nullopt}}},
        CliCase{"RunningPastFfffIsRefused", {"ptp", "--address", "fff8", "m.bin"}, 1, "",
                "vellmor-tape: m.bin: 10 bytes from $FFF8 run past $FFFF\n",
                {{"m.ptp", std::nullopt}}},
        CliCase{"EndingAtFfffFits", {"ptp", "-q", "--address", "FFF6", "m.bin"}, 0, "", "",
                {{"m.ptp", PunchedTape(0xFFF6)}}},
        CliCase{"OfAPaperTapeAsPunched", {"ptp", "-q", "-o", "q.ptp", "p.ptp"}, 0, "", "",
                {{"q.ptp", PunchedTape(0x2000)}}},
        CliCase{"MovesAPaperTape", {"ptp", "-q", "-o", "q.ptp", "--address", "0x300", "p.ptp"}, 0,
                "", "", {{"q.ptp", PunchedTape(0x0300)}}},
        CliCase{"NothingReadNothingWritten", {"ptp", "-q", "-o", "q.ptp", "bad.ptp"}, 1, "",
                "vellmor-tape: bad.ptp: line 1: checksum error\n"
                "vellmor-tape: bad.ptp: checksum error in record $2000-$2003 at line 1\n",
                {{"q.ptp", std::nullopt}},
                {{"bad.ptp", RecordLine(0x2000, DumpBytes(0, 4), 1) + "\n" + LastRecordLine(1)}}},
        CliCase{"NeverOverTheInput", {"ptp", "-q", "p.ptp"}, 1, "",
                "vellmor-tape: p.ptp: Refusing to overwrite an input tape\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Apart from Version, these command lines are refused with status 2 and nothing on standard
// output. The files they name mostly exist in the folder, so the refusal comes from the usage and
// not from a missing file. Where x.wav or x must be absent, the case shows that the options are
// checked before any output is made. The two bad addresses fail for different reasons: 20G0 has
// the right length but a wrong digit, 12000 has good digits but five of them.
INSTANTIATE_TEST_SUITE_P(
    Usage, TapeTool,
    ::testing::Values(
        CliCase{"NoCommand", {}, 2, "",
                "vellmor-tape: no command given (info, dump, list, ptp, wav, devices, record "
                "or play)\n" + kUsageHint},
        CliCase{"UnknownCommand", {"convert", "m.bin"}, 2, "",
                "vellmor-tape: unknown command 'convert' (info, dump, list, ptp, wav, devices, record "
                "or play)\n" + kUsageHint},
        CliCase{"RecordTakesNoFile", {"record", "m.bin"}, 2, "",
                "vellmor-tape: record takes no file: the capture goes to --output\n" + kUsageHint},
        CliCase{"RecordSecondsAreANumber", {"record", "--seconds", "1m"}, 2, "",
                "vellmor-tape: --seconds needs a number of seconds, not '1m'\n" + kUsageHint},
        CliCase{"RecordSilenceIsMoreThanNothing", {"record", "--stop-after-silence=0"}, 2, "",
                "vellmor-tape: --stop-after-silence needs a number of seconds, not '0'\n" +
                    kUsageHint},
        CliCase{"RecordNotToStandardOutput", {"record", "-o", "-"}, 2, "",
                "vellmor-tape: a WAV is written to a file, not to standard output\n" + kUsageHint},
        CliCase{"RecordPlaysNothing", {"record", "--hypertape", "6"}, 2, "",
                "vellmor-tape: --address, --id, --hypertape and --merge are not for record\n" +
                    kUsageHint},
        CliCase{"PlayTakesOneFile", {"play", "m.bin", "p.ptp"}, 2, "",
                "vellmor-tape: play takes only one file\n" + kUsageHint},
        CliCase{"PlayWritesNoFile", {"play", "-o", "x.wav", "m.bin"}, 2, "",
                "vellmor-tape: --output, --directory, --seconds, --stop-after-silence and --merge "
                "are not for play\n" + kUsageHint, {{"x.wav", std::nullopt}}},
        CliCase{"DevicesTakesNoOptions", {"devices", "--rate", "48000"}, 2, "",
                "vellmor-tape: devices takes no options\n" + kUsageHint},
        CliCase{"DeviceIsForSound", {"info", "--device", "pulse", "m.bin"}, 2, "",
                "vellmor-tape: --device, --seconds and --stop-after-silence are for record and "
                "play only\n" + kUsageHint},
        CliCase{"NoFile", {"info"}, 2, "", "vellmor-tape: no file given\n" + kUsageHint},
        CliCase{"PaperTapeTakesOneFile", {"ptp", "p.ptp", "m.bin"}, 2, "",
                "vellmor-tape: ptp takes only one file\n" + kUsageHint},
        CliCase{"DirectoryIsForDump", {"info", "-d", "x", "m.bin"}, 2, "",
                "vellmor-tape: --directory is for dump only\n" + kUsageHint, {{"x", std::nullopt}}},
        CliCase{"AddressIsForPaperTape", {"dump", "--address", "2000", "m.bin"}, 2, "",
                "vellmor-tape: --address is for list, ptp and wav only\n" + kUsageHint},
        CliCase{"AddressNotHex", {"ptp", "--address", "20G0", "m.bin"}, 2, "",
                "vellmor-tape: --address needs one to four hex digits, not '20G0'\n" + kUsageHint},
        CliCase{"AddressTooLong", {"ptp", "--address", "12000", "m.bin"}, 2, "",
                "vellmor-tape: --address needs one to four hex digits, not '12000'\n" + kUsageHint},
        CliCase{"StandardInputIsNotRead", {"info", "-"}, 2, "",
                "vellmor-tape: standard input is not read: give a file\n" + kUsageHint},
        CliCase{"Version", {"--version"}, 0, "vellmor-tape 1.3.0.5\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TapeToolHelp, ListsEveryCommandAndOption) {
  testing::ProgramRun help;
  help.arguments = {VELLMOR_TAPE_PATH, "--help"};
  const testing::ProgramResult result = testing::RunProgram(help);
  EXPECT_EQ(result.exitStatus, 0);
  // Looks for pieces of the help text, so the wording around them can change freely. The list
  // entry ends with a line break, which ties down where that usage line is folded.
  for (const char* text : {"vellmor-tape info FILE...", "vellmor-tape dump [-d DIR] FILE...",
                           "vellmor-tape ptp [-o OUT] [--address HHHH] FILE", "--damaged",
                           "vellmor-tape list [-o OUT] [--entry HHHH[,HHHH...]] [--address HHHH]\n",
                           "--entry",
                           "--quiet", "--version"}) {
    EXPECT_NE(result.standardOutput.find(text), std::string::npos) << text;
  }
}

// Round trip through the program: ptp of a dump, read back, gives the same
// bytes, and info shows its checksum good.
TEST(TapeToolRoundTrip, DumpToPaperTapeAndBack) {
  const testing::TempFolder folder;
  std::string dump;
  // Its paper tape is larger than any dump: read past the first 64 KiB.
  for (int value = 0; value < 40000; ++value) dump += static_cast<char>(value * 7 % 251);
  folder.Write("d.bin", dump);
  // Takes the arguments by value because it puts the program's path in front of them. The program
  // runs inside the temporary folder, so the relative names below mean files there.
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VELLMOR_TAPE_PATH);
    testing::ProgramRun program;
    program.arguments = std::move(arguments);
    program.workingFolder = folder.path();
    return testing::RunProgram(program);
  };
  // ASSERT rather than EXPECT, since the steps after it read the file this one writes.
  ASSERT_EQ(run({"ptp", "-q", "--address", "4000", "-o", "d.ptp", "d.bin"}).exitStatus, 0);
  // The dump of d.ptp is named d.bin, just like the source. The separate folder keeps the two
  // apart, so the comparison below can't end up reading the source again.
  ASSERT_EQ(run({"dump", "-q", "-d", "back", "d.ptp"}).exitStatus, 0);
  EXPECT_EQ(testing::ReadFile(folder / "back/d.bin"), dump);
  const testing::ProgramResult info = run({"info", "d.ptp"});
  EXPECT_EQ(info.exitStatus, 0);
  // The count follows from 24 bytes to a record: 1666 full records hold 39984 bytes and one more
  // holds the last 16.
  EXPECT_NE(info.standardOutput.find("d.ptp: paper tape, 1667 records\n"), std::string::npos);
  EXPECT_EQ(info.standardOutput.find("checksum bad"), std::string::npos);
  // $4000 is 16384, and 16384 + 40000 - 1 is 56383, or $DC3F.
  EXPECT_NE(info.standardOutput.find("image: $4000-$DC3F, 40000 bytes"), std::string::npos);
}

// Repeats are counted for each ID separately: the A0 between the 01s doesn't restart their count,
// so the second and third 01 get -2 and -3. The first of an ID gets no number.
TEST(RecordDumpNames, IdInHexAndRepeatsCounted) {
  EXPECT_EQ(cli::RecordDumpNames("tapes/side-a.wav", {0x01, 0xA0, 0x01, 0x01}, std::nullopt),
            std::vector<std::string>({"tapes/side-a-01.bin", "tapes/side-a-A0.bin",
                                      "tapes/side-a-01-2.bin", "tapes/side-a-01-3.bin"}));
  // A folder given by the caller takes the place of the tape file's own; with std::nullopt above,
  // the dumps go beside the tape.
  EXPECT_EQ(cli::RecordDumpNames("side.wav", {0xFE}, std::string("out")),
            std::vector<std::string>({"out/side-FE.bin"}));
}

}  // namespace
}  // namespace vellmor
