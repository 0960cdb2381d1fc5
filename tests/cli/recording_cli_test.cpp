// Both programs on cassette recordings: records found by content, one text
// per text record, copies merged, faults with their times, WAVs written,
// and hostile sound files refused one by one while the batch goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli_case.h"
#include "paper_tape_builder.h"
#include "recording_fixture.h"
#include "run_program.h"
#include "temp_folder.h"

namespace vellmor {
namespace {

using testing::CliCase;
using testing::MakeRecord;
using testing::RecordingOf;

// A Micro Ade source at $2000, a CW Moser one at $0300 with the same ID,
// and three bytes of code.
const tape::Record kMicroAde =
    MakeRecord(0x01, 0x2000, {0x0D, 0x00, 0x0A, 'L', 'D', 'A', 0x0D, 0x00, 0x14, '@'});
const tape::Record kMoser = MakeRecord(0x01, 0x0300, {0x10, 0x00, 'N', 'O', 'P' | 0x80, 0, 0});
const tape::Record kCode = MakeRecord(0x03, 0x0400, {0xEA, 0xEA, 0x00});
const std::string kMicroAdeText = "LDA\r\n";
const std::string kMoserText = "NOP\r\n";
const std::string kBetween = "\r\n" + std::string(6, '\0');

// The recordings every case finds in its folder.
const testing::Files& Recordings() {
  static const testing::Files files = {
      {"one.wav", RecordingOf({{kMicroAde}})},
      {"three.wav", RecordingOf({{kMicroAde}, {kCode}, {kMoser}})},
      {"twice.wav", RecordingOf({{kMicroAde, true}, {kMicroAde}})},
      {"bad.wav", RecordingOf({{kMicroAde, true}})},
      {"good.wav", RecordingOf({{kMicroAde}})},
      {"silence.wav", RecordingOf({})},
      {"m.bin", std::string(kMicroAde.data.begin(), kMicroAde.data.end())},
  };
  return files;
}

class RecordingConverter : public ::testing::TestWithParam<CliCase> {};

TEST_P(RecordingConverter, ExitStatusMessagesAndFiles) {
  testing::CheckCliCase(VELLMOR_CONVERT_PATH, GetParam(), Recordings());
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RecordingConverter,
    ::testing::Values(
        CliCase{"OneRecordNamedAsItsRecording", {"one.wav"}, 0, "",
                "Tape file  one.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"one.asm", kMicroAdeText}}},
        CliCase{"EachTextRecordItsOwnFile", {"three.wav"}, 0, "",
                "Tape file  three.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n"
                "Tape file = three.wav [ID 03 $0400-$0402], Size =3 not a text file\n"
                "Tape file = three.wav [ID 01 $0300-$0306], Size =7 is a CW Moser text file\n",
                {{"three-01.asm", kMicroAdeText}, {"three-01-2.asm", kMoserText},
                 {"three.asm", std::nullopt}, {"three-03.asm", std::nullopt}}},
        CliCase{"SeveralTextsRefuseOneOutput", {"-o", "x.asm", "three.wav"}, 1, "",
                "Tape file  three.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n"
                "Tape file = three.wav [ID 03 $0400-$0402], Size =3 not a text file\n"
                "Tape file = three.wav [ID 01 $0300-$0306], Size =7 is a CW Moser text file\n"
                "vellmor-convert: three.wav: 2 text records: --output takes one; use --directory\n",
                {{"x.asm", std::nullopt}}},
        CliCase{"InfoOnly", {"-i", "three.wav"}, 0,
                "Tape file  three.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n"
                "Tape file = three.wav [ID 03 $0400-$0402], Size =3 not a text file\n"
                "Tape file = three.wav [ID 01 $0300-$0306], Size =7 is a CW Moser text file\n",
                "", {{"three-01.asm", std::nullopt}}},
        CliCase{"DamagedCopyMadeGoodByTheOther", {"twice.wav"}, 0, "",
                "twice.wav: at 0:00.210: ID 01 $2000-$2009: damaged copy, another copy read well\n"
                "Tape file  twice.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"twice.asm", kMicroAdeText}}},
        CliCase{"ChecksumErrorIsAnError", {"bad.wav", "one.wav"}, 1, "",
                "vellmor-convert: bad.wav: at 0:00.210: ID 01 $2000-$2009: checksum error\n"
                "Tape file  bad.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n"
                "vellmor-convert: bad.wav: Not a text file\n"
                "Tape file  one.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"bad.asm", std::nullopt}, {"one.asm", kMicroAdeText}}},
        CliCase{"DamagedConvertedOnRequest", {"--damaged", "bad.wav"}, 1, "",
                "vellmor-convert: bad.wav: at 0:00.210: ID 01 $2000-$2009: checksum error (data "
                "used anyway)\n"
                "Tape file  bad.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"bad.asm", "LEA\r\n"}}},
        CliCase{"CopiesMergedAcrossFiles", {"--merge", "bad.wav", "good.wav"}, 0, "",
                "bad.wav: at 0:00.210: ID 01 $2000-$2009: damaged copy, another copy read well\n"
                "Tape file  bad.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"bad.asm", kMicroAdeText}, {"good.asm", std::nullopt}}},
        CliCase{"MergeTakesRecordingsOnly", {"--merge", "m.bin", "one.wav"}, 1, "",
                "vellmor-convert: m.bin: Not a recording: --merge takes recordings only\n"
                "Tape file  m.bin [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {}},
        CliCase{"SilenceHoldsNoRecord", {"silence.wav", "one.wav"}, 1, "",
                "vellmor-convert: silence.wav: no KIM-1 record found\n"
                "Tape file  one.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"silence.asm", std::nullopt}, {"one.asm", kMicroAdeText}}},
        CliCase{"ABinaryDumpReadsAsBefore", {"m.bin"}, 0, "",
                "Tape file  m.bin, Size =10 is a Micro Ade text file\n", {{"m.asm", kMicroAdeText}}},
        CliCase{"ChannelOfAMonoRecording", {"--channel", "right", "one.wav"}, 0, "",
                "Tape file  one.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"one.asm", kMicroAdeText}}},
        CliCase{"UnknownChannel", {"--channel", "centre", "one.wav"}, 2, "",
                "vellmor-convert: --channel is left, right or mix, not 'centre'\n"
                "Try 'vellmor-convert --help' for more information.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class RecordingTapeTool : public ::testing::TestWithParam<CliCase> {};

TEST_P(RecordingTapeTool, ExitStatusMessagesAndFiles) {
  testing::CheckCliCase(VELLMOR_TAPE_PATH, GetParam(), Recordings());
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RecordingTapeTool,
    ::testing::Values(
        CliCase{"InfoListsRecords", {"info", "three.wav"}, 0,
                "three.wav: recording, 3 records\n"
                "  0:00.210-0:01.501: ID 01, $2000-$2009, 10 bytes, checksum good, Micro Ade text\n"
                "  0:01.730-0:02.883: ID 03, $0400-$0402, 3 bytes, checksum good, not text\n"
                "  0:03.112-0:04.344: ID 01, $0300-$0306, 7 bytes, checksum good, CW Moser text\n"
                "  image: $0300-$2009, 7434 bytes, CW Moser text\n"
                "  gap: $0307-$03FF, read as $00\n"
                "  gap: $0403-$1FFF, read as $00\n",
                ""},
        CliCase{"InfoNamesFaultsAndNotes", {"info", "twice.wav", "bad.wav"}, 1,
                "twice.wav: recording, 1 record\n"
                "  0:01.730-0:03.021: ID 01, $2000-$2009, 10 bytes, checksum good, Micro Ade text\n"
                "  image: $2000-$2009, 10 bytes, Micro Ade text\n"
                "  note: at 0:00.210: ID 01 $2000-$2009: damaged copy, another copy read well\n"
                "bad.wav: recording, 1 record, 1 fault\n"
                "  0:00.210-0:01.501: ID 01, $2000-$2009, 10 bytes, checksum bad, Micro Ade text\n"
                "  fault: at 0:00.210: ID 01 $2000-$2009: checksum error\n",
                ""},
        CliCase{"DumpEachRecord", {"dump", "-q", "three.wav"}, 0, "", "",
                {{"three-01.bin", std::string(kMicroAde.data.begin(), kMicroAde.data.end())},
                 {"three-03.bin", std::string(kCode.data.begin(), kCode.data.end())},
                 {"three-01-2.bin", std::string(kMoser.data.begin(), kMoser.data.end())}}},
        CliCase{"PaperTapeOfARecording", {"ptp", "-q", "one.wav"}, 0, "", "",
                {{"one.ptp", kBetween + testing::RecordLine(0x2000, kMicroAde.data) + kBetween +
                                 testing::LastRecordLine(1) + "\r\n"}}},
        CliCase{"WavNeedsAnAddressForADump", {"wav", "m.bin"}, 2, "",
                "vellmor-tape: m.bin: a binary dump has no address: give --address\n",
                {{"m.wav", std::nullopt}}},
        CliCase{"WavNotToStandardOutput", {"wav", "-o", "-", "one.wav"}, 2, "",
                "vellmor-tape: a WAV is written to a file, not to standard output\n"
                "Try 'vellmor-tape --help' for more information.\n"},
        CliCase{"WavNeverOntoItsInput", {"wav", "-o", "one.wav", "one.wav"}, 1, "",
                "vellmor-tape: one.wav: Refusing to overwrite an input dump\n"},
        CliCase{"BadHypertape", {"wav", "--hypertape", "4", "one.wav"}, 2, "",
                "vellmor-tape: --hypertape is 2, 3 or 6, not '4'\n"
                "Try 'vellmor-tape --help' for more information.\n"},
        CliCase{"BadRate", {"wav", "--rate", "8000", "one.wav"}, 2, "",
                "vellmor-tape: --rate is 11025 to 192000 Hz, not '8000'\n"
                "Try 'vellmor-tape --help' for more information.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A dump written as a WAV at every speed reads back as the same record.
struct WavCase {
  const char* name;
  std::vector<std::string> options;
};

class WavRoundTrip : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavRoundTrip, DumpToWavToDump) {
  const testing::TempFolder folder;
  folder.Write("m.bin", std::string(kMicroAde.data.begin(), kMicroAde.data.end()));
  testing::ProgramRun wav;
  wav.arguments = {VELLMOR_TAPE_PATH, "wav", "-q", "--address", "2000", "m.bin"};
  wav.arguments.insert(wav.arguments.end(), GetParam().options.begin(), GetParam().options.end());
  wav.workingFolder = folder.path();
  const testing::ProgramResult written = testing::RunProgram(wav);
  ASSERT_EQ(written.exitStatus, 0) << written.standardError;
  testing::ProgramRun convert;
  convert.arguments = {VELLMOR_CONVERT_PATH, "-o", "back.asm", "m.wav"};
  convert.workingFolder = folder.path();
  const testing::ProgramResult read = testing::RunProgram(convert);
  EXPECT_EQ(read.exitStatus, 0) << read.standardError;
  EXPECT_EQ(folder.Read("back.asm"), kMicroAdeText);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, WavRoundTrip,
    ::testing::Values(WavCase{"Hypertape6", {"--hypertape", "6"}},
                      WavCase{"Hypertape3At11025Hz", {"--hypertape", "3", "--rate", "11025"}},
                      WavCase{"IdAndRate", {"--hypertape", "6", "--id", "7F", "--rate", "96000"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellmor
