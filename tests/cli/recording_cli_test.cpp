// SPDX-License-Identifier: MIT
// Both programs on cassette recordings: records found by content, one text
// per text record, copies merged, faults with their times, WAVs written,
// and hostile sound files refused one by one while the batch goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "audio_decoder.h"
#include "audio_encoder.h"
#include "checksum_repair.h"
#include "cli_case.h"
#include "paper_tape_builder.h"
#include "recording_fixture.h"
#include "run_program.h"
#include "sound_file.h"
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
// The final letter carries its high bit ('P' | 0x80 is $D0) and comes back as a plain P in
// kMoserText. The seven bytes fill $0300-$0306. Because the ID equals kMicroAde's, a file name
// made from the ID alone would clash, and the cases expect -01-2 for this record, which comes
// later on the tape.
const tape::Record kMoser = MakeRecord(0x01, 0x0300, {0x10, 0x00, 'N', 'O', 'P' | 0x80, 0, 0});
// Taken for neither text format. With two text records around it on three.wav, it shows that the
// converter skips it without failing, and that a dump still writes it as three-03.bin.
const tape::Record kCode = MakeRecord(0x03, 0x0400, {0xEA, 0xEA, 0x00});
const std::string kMicroAdeText = "LDA\r\n";
const std::string kMoserText = "NOP\r\n";
// Expected before each record line of a punched tape, the closing line included: CR, LF and six
// NULs. The NULs come from the count constructor because a plain literal would be cut at its first
// NUL.
const std::string kBetween = "\r\n" + std::string(6, '\0');

// The recordings every case finds in its folder.
const testing::Files& Recordings() {
  // Built on the first call and shared by the cases after it, so the encoding is done once. In
  // twice.wav and bad.wav the damage falls on index 4 of kMicroAde, the D of LDA: $44 becomes $45,
  // an E, and the record reads as LEA with a checksum that no longer fits. In twice.wav the whole
  // copy follows the damaged one.
  static const testing::Files files = {
      {"one.wav", RecordingOf({{kMicroAde}})},
      {"three.wav", RecordingOf({{kMicroAde}, {kCode}, {kMoser}})},
      {"twice.wav", RecordingOf({{kMicroAde, true}, {kMicroAde}})},
      {"bad.wav", RecordingOf({{kMicroAde, true}})},
      {"good.wav", RecordingOf({{kMicroAde}})},
      {"silence.wav", RecordingOf({})},
      {"m.bin", std::string(kMicroAde.data.begin(), kMicroAde.data.end())},
      {"right.wav", testing::StereoRecordingOf({{kMicroAde}}, true)},
  };
  return files;
}

// Sound files that lie or break, each in its own way.
const testing::Files& HostileFiles() {
  // The samples are cut to three quarters while the header stays as written, so it promises more
  // data than the file has. The uncut recording is about 1.72 s long and its record ends at 1.501
  // s; three quarters end near 1.289 s, inside the record, after one data byte has been read.
  static const std::string wav = RecordingOf({{kMicroAde}});
  // Must come after wav, which it is cut from. Both truncated.wav and huge.wav start from it: the
  // second also claims sizes near 4 GiB (little-endian $FFFFFFF0 at offset 4, $FFFFFFC8 at 40).
  // The expected reports for the two are alike, so reading has to stop at the bytes really there
  // and not trust the header.
  static const std::string torn = wav.substr(0, wav.size() * 3 / 4);
  // A canonical WAV header: channels at 22, the data chunk's size at 40.
  static const testing::Files files = {
      {"truncated.wav", torn},
      {"huge.wav", testing::Patched(testing::Patched(torn, 4, "\xF0\xFF\xFF\xFF"), 40,
                                    "\xC8\xFF\xFF\xFF")},
      {"nochannels.wav", testing::Patched(wav, 22, std::string(2, '\0'))},
      {"onesample.wav", testing::Patched(wav.substr(0, 46), 40, std::string("\x02\0\0\0", 4))},
      {"text.wav", "just some words, not a sound\n"},
  };
  // Three details of the entries matter when they are edited. Patches holding NULs are passed as
  // std::string with a length, since a bare literal would end at its first NUL. onesample.wav
  // keeps 46 bytes, a 44-byte header and one 16-bit sample, with the data size set to 2 to agree.
  // text.wav is 29 bytes long, a number the expected messages repeat.
  return files;
}

// A fixture of its own, because an instantiation feeds the tests of one fixture: sharing it with
// the tape tool would run each program on the other's cases.
class RecordingConverter : public ::testing::TestWithParam<CliCase> {};

// The one body behind all the converter cases; a new case is a new CliCase in the list below, not
// a new test.
TEST_P(RecordingConverter, ExitStatusMessagesAndFiles) {
  // The path of the program is a macro, so it has to be defined when this file is compiled.
  testing::CheckCliCase(VELLMOR_CONVERT_PATH, GetParam(), Recordings());
}

// A case gives its name, arguments, exit status, standard output, standard error and the files
// expected afterwards, where nullopt stands for a file that must not exist; the last field adds
// input files for that case alone. Information goes to standard error except with -i, which moves
// it to standard output. Status 2 marks a faulty command line, status 1 an input that failed even
// if others were converted. The lambda turns the case name into the test name, so names must be
// unique and hold only letters, digits and underscores.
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
        // The damaged record read a byte the good one does not hold, with
        // certainty: it is no copy of it, and its fault is not swallowed.
        CliCase{"DamagedRecordOfOtherDataIsNoCopy", {"twice.wav"}, 1, "",
                "vellmor-convert: twice.wav: at 0:00.210: ID 01 $2000-$2009: checksum error\n"
                "Tape file  twice.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n"
                "Tape file  twice.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"twice.asm", kMicroAdeText}}},
        CliCase{"ChecksumErrorIsAnError", {"bad.wav", "one.wav"}, 1, "",
                "vellmor-convert: bad.wav: at 0:00.210: ID 01 $2000-$2009: checksum error\n"
                "Tape file  bad.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n"
                "vellmor-convert: bad.wav: checksum error in record ID 01 $2000-$2009\n"
                "Tape file  one.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"bad.asm", std::nullopt}, {"one.asm", kMicroAdeText}}},
        CliCase{"DamagedConvertedOnRequest", {"--damaged", "bad.wav"}, 1, "",
                "vellmor-convert: bad.wav: at 0:00.210: ID 01 $2000-$2009: checksum error (data "
                "used anyway)\n"
                "Tape file  bad.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"bad.asm", "LEA\r\n"}}},
        CliCase{"DamagedRecordOfOtherDataIsNoCopyAcrossFiles", {"--merge", "bad.wav", "good.wav"}, 1, "",
                "vellmor-convert: bad.wav: at 0:00.210: ID 01 $2000-$2009: checksum error\n"
                "Tape file  bad.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n"
                "Tape file  bad.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"bad.asm", kMicroAdeText}, {"good.asm", std::nullopt}}},
        CliCase{"MergeTakesRecordingsOnly", {"--merge", "m.bin", "one.wav"}, 1, "",
                "vellmor-convert: m.bin: Not a recording: --merge takes recordings only\n"
                "Tape file  one.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"m.asm", std::nullopt}, {"one.asm", kMicroAdeText}}},
        CliCase{"SilenceHoldsNoRecord", {"silence.wav", "one.wav"}, 1, "",
                "vellmor-convert: silence.wav: no KIM-1 record found\n"
                "Tape file  one.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"silence.asm", std::nullopt}, {"one.asm", kMicroAdeText}}},
        CliCase{"ABinaryDumpReadsAsBefore", {"m.bin"}, 0, "",
                "Tape file  m.bin, Size =10 is a Micro Ade text file\n", {{"m.asm", kMicroAdeText}}},
        CliCase{"ChannelOfAMonoRecording", {"--channel", "right", "one.wav"}, 0, "",
                "Tape file  one.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"one.asm", kMicroAdeText}}},
        CliCase{"StereoReadFromTheChannelThatHoldsIt", {"right.wav"}, 0, "",
                "Tape file  right.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"right.asm", kMicroAdeText}}},
        CliCase{"StereoChannelChosen", {"--channel=right", "right.wav"}, 0, "",
                "Tape file  right.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                {{"right.asm", kMicroAdeText}}},
        CliCase{"StereoWrongChannelChosen", {"--channel", "left", "right.wav"}, 1, "",
                "vellmor-convert: right.wav: no KIM-1 record found\n", {{"right.asm", std::nullopt}}},
        CliCase{"TenMinutesOfSilence", {"long-silence.wav"}, 1, "",
                "vellmor-convert: long-silence.wav: no KIM-1 record found\n", {},
                // Long enough to read through many blocks; the hours live in bench/.
                {{"long-silence.wav", testing::SilenceOf(600)}}},
        CliCase{"UnknownChannel", {"--channel", "centre", "one.wav"}, 2, "",
                "vellmor-convert: --channel is left, right or mix, not 'centre'\n"
                "Try 'vellmor-convert --help' for more information.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept apart from RecordingConverter although both look the same, so that the list below reaches
// only the tape tool.
class RecordingTapeTool : public ::testing::TestWithParam<CliCase> {};

// Runs in the same set of recordings as the converter's cases, which lets the two programs be
// compared on one input: three.wav gives the converter two texts and the dump three files.
TEST_P(RecordingTapeTool, ExitStatusMessagesAndFiles) {
  testing::CheckCliCase(VELLMOR_TAPE_PATH, GetParam(), Recordings());
}

// The image in InfoListsRecords spans the lowest to the highest address, not the order on tape:
// $2009 - $0300 + 1 is 7434 bytes, with the two gaps counted in. A damaged record is left out of
// the image, so bad.wav has none, and one fault makes the status 1 although twice.wav also holds a
// good copy. In the dump, the second record with ID 01 is numbered by its repeated ID, not by its
// place: three-01-2.bin, though it is the third record.
INSTANTIATE_TEST_SUITE_P(
    Recordings, RecordingTapeTool,
    ::testing::Values(
        CliCase{"InfoListsRecords", {"info", "three.wav"}, 0,
                "three.wav: recording, 3 records\n"
                "  0:00.210-0:01.501: ID 01, $2000-$2009, 10 bytes, checksum good, Micro Ade text\n"
                "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                "  0:01.730-0:02.883: ID 03, $0400-$0402, 3 bytes, checksum good, not text\n"
                "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                "  0:03.112-0:04.344: ID 01, $0300-$0306, 7 bytes, checksum good, CW Moser text\n"
                "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                "  image: $0300-$2009, 7434 bytes, CW Moser text\n"
                "  gap: $0307-$03FF, read as $00\n"
                "  gap: $0403-$1FFF, read as $00\n",
                ""},
        CliCase{"InfoNamesFaultsAndNotes", {"info", "twice.wav", "bad.wav"}, 1,
                "twice.wav: recording, 2 records, 1 fault\n"
                "  0:00.210-0:01.501: ID 01, $2000-$2009, 10 bytes, checksum bad, Micro Ade text\n"
                "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                "  0:01.730-0:03.021: ID 01, $2000-$2009, 10 bytes, checksum good, Micro Ade text\n"
                "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                "  image: $2000-$2009, 10 bytes, Micro Ade text\n"
                "  fault: at 0:00.210: ID 01 $2000-$2009: checksum error\n"
                "bad.wav: recording, 1 record, 1 fault\n"
                "  0:00.210-0:01.501: ID 01, $2000-$2009, 10 bytes, checksum bad, Micro Ade text\n"
                "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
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
                "vellmor-tape: one.wav: Refusing to overwrite an input tape\n"},
        CliCase{"BadHypertape", {"wav", "--hypertape", "4", "one.wav"}, 2, "",
                "vellmor-tape: --hypertape is 2, 3 or 6, not '4'\n"
                "Try 'vellmor-tape --help' for more information.\n"},
        CliCase{"NormalIsForWavOnly", {"info", "--normal", "one.wav"}, 2, "",
                "vellmor-tape: --normal is for wav only\n"
                "Try 'vellmor-tape --help' for more information.\n"},
        CliCase{"SquareIsForWavAndPlayOnly", {"info", "--square", "one.wav"}, 2, "",
                "vellmor-tape: --square is for wav and play only\n"
                "Try 'vellmor-tape --help' for more information.\n"},
        CliCase{"BadRate", {"wav", "--rate", "8000", "one.wav"}, 2, "",
                "vellmor-tape: --rate is 11025 to 192000 Hz, not '8000'\n"
                "Try 'vellmor-tape --help' for more information.\n"},
        // Refused before any sound device is asked (a sound server would
        // take any rate and resample it).
        CliCase{"RecordRateBeyondAnyCard", {"record", "--rate", "1000000"}, 2, "",
                "vellmor-tape: --rate is 11025 to 192000 Hz, not '1000000'\n"
                "Try 'vellmor-tape --help' for more information.\n"},
        CliCase{"PlayRateOfOneHertz", {"play", "--rate", "1", "one.wav"}, 2, "",
                "vellmor-tape: --rate is 11025 to 192000 Hz, not '1'\n"
                "Try 'vellmor-tape --help' for more information.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each hostile file is refused on its own with its reason, nothing is
// written for it, and the batch goes on to the good recording after it.
struct HostileCase {
  const char* name;
  // Path of the program to run; it becomes the first element of the argument list, ahead of the
  // command.
  const char* program;
  std::vector<std::string> command;  // before the files
  // Compared whole, so the order of the messages has to follow the order of the files on the
  // command line.
  std::string standardError;
  // Empty for the converter, whose reports go to standard error; the tape tool's info prints its
  // reports here and leaves only the refusals to standard error.
  std::string standardOutput;
  std::string goodOutput;  // the one file the good recording gives, if any
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages; without it the struct would be shown as raw bytes.
inline void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileSound : public ::testing::TestWithParam<HostileCase> {
 protected:
  // Runs the case's program once over the whole batch in a fresh folder, then compares status,
  // both outputs and the folder with what was put in. `files` must include the good recording and
  // `arguments` must name the files by their bare names, since the program runs inside that
  // folder.
  static void ExpectedFilesCheck(const HostileCase& c, const testing::Files& files,
                                 const std::vector<std::string>& arguments) {
    const testing::TempFolder folder;
    for (const auto& [name, bytes] : files) folder.Write(name, bytes);
    testing::ProgramRun run;
    run.arguments = {c.program};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.workingFolder = folder.path();
    const testing::ProgramResult result = testing::RunProgram(run);
    // Fixed for both programs: refused or faulty files in the batch must show in the status even
    // though the good recording went through.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, c.standardError);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    // Only the good recording gave a file; the others are as they were.
    testing::FolderContents expected;
    // A snapshot of the inputs by name, used below to tell a new file from an old one and to see
    // that no input was altered.
    for (const auto& [name, bytes] : files) expected[name] = bytes;
    const testing::FolderContents contents = folder.Contents();
    for (const auto& [name, bytes] : contents) {
      // The bytes of the good output are not compared here; its presence is checked after the
      // loop.
      if (name == c.goodOutput) continue;
      EXPECT_EQ(expected.count(name), 1u) << "written: " << name;
      // The expectation above does not stop the test, and expected[name] would insert an empty
      // entry for an unknown name. Asking first keeps a stray file to one failure.
      if (expected.count(name)) {
        EXPECT_EQ(bytes, expected[name]) << name;
      }
    }
    // The loop sees only files that exist, so a deleted input would pass it unnoticed; the count
    // catches that. With five hostile files and one good one it is 7 for the converter, which adds
    // one.asm, and 6 for info, which writes nothing.
    EXPECT_EQ(contents.size(), files.size() + (c.goodOutput.empty() ? 0 : 1));
    if (!c.goodOutput.empty()) {
      EXPECT_EQ(contents.count(c.goodOutput), 1u);
    }
  }
};

TEST_P(HostileSound, EachRefusedTheBatchGoesOn) {
  // A copy, because the shared static list is const and the good recording has to be added to it.
  testing::Files files = HostileFiles();
  // Last in the batch on purpose: its result can appear only if the program got past the files
  // before it.
  files.push_back({"one.wav", RecordingOf({{kMicroAde}})});
  std::vector<std::string> arguments = GetParam().command;
  // Arguments follow the order of the list, which fixes the order of the expected messages.
  for (const auto& [name, bytes] : files) arguments.push_back(name);
  ExpectedFilesCheck(GetParam(), files, arguments);
}

// truncated.wav and huge.wav are read up to the tear and reported with the one byte found,
// $2000-$2000; nochannels.wav fails on its header; onesample.wav is a readable sound without a
// record. text.wav is where the programs differ: info accepts its 29 bytes as a binary dump and
// lists it, while the converter refuses it because there is no text to convert.
INSTANTIATE_TEST_SUITE_P(
    Programs, HostileSound,
    ::testing::Values(
        HostileCase{"Converter", VELLMOR_CONVERT_PATH, {},
                    "vellmor-convert: truncated.wav: at 0:01.289: ID 01 $2000-$2000: record incomplete\n"
                    "Tape file  truncated.wav [ID 01 $2000-$2000], Size =1 is a Micro Ade text file\n"
                    "vellmor-convert: truncated.wav: the recording ends inside record ID 01 "
                    "$2000-$2000 at 0:01.289\n"
                    "vellmor-convert: huge.wav: at 0:01.289: ID 01 $2000-$2000: record incomplete\n"
                    "Tape file  huge.wav [ID 01 $2000-$2000], Size =1 is a Micro Ade text file\n"
                    "vellmor-convert: huge.wav: the recording ends inside record ID 01 $2000-$2000 "
                    "at 0:01.289\n"
                    "vellmor-convert: nochannels.wav: Channel count is zero\n"
                    "vellmor-convert: onesample.wav: no KIM-1 record found\n"
                    "Tape file = text.wav, Size =29 not a text file\n"
                    "vellmor-convert: text.wav: neither a recording nor a dump Vellmor knows\n"
                    "Tape file  one.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file\n",
                    "", "one.asm"},
        HostileCase{"TapeToolInfo", VELLMOR_TAPE_PATH, {"info"},
                    "vellmor-tape: nochannels.wav: Channel count is zero\n"
                    "vellmor-tape: onesample.wav: no KIM-1 record found\n",
                    "truncated.wav: recording, 1 record, 1 fault\n"
                    "  0:00.210-0:01.289: ID 01, $2000-$2000, 1 byte, checksum bad, Micro Ade text, "
                    "incomplete\n"
                    "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                    "  fault: at 0:01.289: ID 01 $2000-$2000: record incomplete\n"
                    "huge.wav: recording, 1 record, 1 fault\n"
                    "  0:00.210-0:01.289: ID 01, $2000-$2000, 1 byte, checksum bad, Micro Ade text, "
                    "incomplete\n"
                    "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                    "  fault: at 0:01.289: ID 01 $2000-$2000: record incomplete\n"
                    "text.wav: binary dump, 29 bytes, not text\n"
                    "one.wav: recording, 1 record\n"
                    "  0:00.210-0:01.501: ID 01, $2000-$2009, 10 bytes, checksum good, Micro Ade text\n"
                    "    sound: Hypertape 6x, level -1 dB, SNR 21 dB\n"
                    "  image: $2000-$2009, 10 bytes, Micro Ade text\n",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST, so it does not use the fixture class of the same name; the parameterized tests
// carry the prefix Programs/, which keeps the two suites apart.
TEST(HostileSound, AFifoIsRefusedNotWaitedOn) {
  const testing::TempFolder folder;
  // Opening a FIFO for reading normally blocks until a writer opens it, and here none ever does,
  // so a program that just opened its input would hang. ASSERT, because without the FIFO the rest
  // would test nothing.
  ASSERT_EQ(::mkfifo((folder / "fifo.wav").c_str(), 0600), 0);
  folder.Write("one.wav", RecordingOf({{kMicroAde}}));
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{VELLMOR_CONVERT_PATH, "-q"},
        std::vector<std::string>{VELLMOR_TAPE_PATH, "dump", "-q"}}) {
    testing::ProgramRun run;
    run.arguments = command;
    // The FIFO comes first, so one.wav is converted only if the program moves on after refusing
    // it.
    run.arguments.insert(run.arguments.end(), {"fifo.wav", "one.wav"});
    run.workingFolder = folder.path();
    const testing::ProgramResult result = testing::RunProgram(run);
    EXPECT_EQ(result.exitStatus, 1);
    // Begins at the colon after the program's name, so the same text fits both programs.
    EXPECT_NE(result.standardError.find(": fifo.wav: Not a regular file\n"), std::string::npos)
        << result.standardError;
  }
  // Checked after the loop because both runs share the folder: one.asm comes from the converter
  // and one.bin from the dump.
  EXPECT_TRUE(testing::Exists(folder / "one.asm"));
  EXPECT_TRUE(testing::Exists(folder / "one.bin"));
  EXPECT_FALSE(testing::Exists(folder / "fifo.asm"));
}

// A recording re-recorded keeps each record's speed as read, unless a
// speed is given; info then shows the speed of the copy.
TEST(RecordingRerecorded, KeepsTheSpeedItWasReadAt) {
  const testing::TempFolder folder;
  folder.Write("one.wav", RecordingOf({{kMicroAde}}));  // Hypertape 6x
  const struct {
    std::vector<std::string> options;
    // As info prints it; the message of wav differs for one value, see below.
    const char* speed;
  } cases[] = {{{}, "Hypertape 6x"},
               {{"--normal"}, "normal"},
               {{"--hypertape", "3"}, "Hypertape 3x"},
               {{"--square"}, "Hypertape 6x"}};
  // Each round writes copy.wav again in the same folder, over the copy of the round before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    testing::ProgramRun wav;
    wav.arguments = {VELLMOR_TAPE_PATH, "wav", "-o", "copy.wav", "one.wav"};
    // The options land after the file name, so the program also has to accept them there.
    wav.arguments.insert(wav.arguments.end(), c.options.begin(), c.options.end());
    wav.workingFolder = folder.path();
    const testing::ProgramResult written = testing::RunProgram(wav);
    // ASSERT, since after a failed write info could read the copy left by the previous round and
    // report on the wrong speed.
    ASSERT_EQ(written.exitStatus, 0) << written.standardError;
    // The wav message says "normal speed" where info says "normal". The speed is kept but the
    // sample rate is not: one.wav is made at 22050 Hz, and without --rate the copy is written at
    // 44100 Hz. The std::string around "normal" makes the comparison one of text, not of pointers.
    EXPECT_EQ(written.standardError, std::string("one.wav: ID 01 $2000-$2009, 10 bytes, Micro Ade text, ") +
                                         (c.speed == std::string("normal") ? "normal speed" : c.speed) +
                                         ", 44100 Hz -> copy.wav\n");
    testing::ProgramRun info;
    info.arguments = {VELLMOR_TAPE_PATH, "info", "copy.wav"};
    info.workingFolder = folder.path();
    const testing::ProgramResult shown = testing::RunProgram(info);
    EXPECT_EQ(shown.exitStatus, 0);
    EXPECT_NE(shown.standardOutput.find(std::string("    sound: ") + c.speed + ", level "), std::string::npos)
        << shown.standardOutput;
  }
}

// A record with a short hole in its sound, which the checksum repairs: info
// says so on the record's line and lists the byte, the converter's
// information names it too.
TEST(RecordingRepaired, EveryReportSaysSo) {
  // 24 equal bytes fill $0300-$0317, so whichever byte the hole hits, its address begins with $03.
  const tape::Record record = testing::MakeRecord(0x01, 0x0300, std::vector<std::uint8_t>(24, 0xA5));
  tape::EncoderSettings settings;
  settings.sampleRate = 22050;
  settings.speed = tape::TapeSpeed::Hypertape3;
  const std::vector<float> clean = tape::EncodeRecording(record, settings);
  // The first hole (a bit's length of silence) in the data that costs a
  // byte, found by the decoder itself.
  std::vector<float> holed;
  std::string repair;
  // Tries at most 44 places, 0.0173 s apart, and stops at the first that yields a repair. The
  // recording must reach past 3.9 s plus the hole's 55 samples, as the fill below does not check
  // the end.
  for (double at = 3.15; at < 3.9 && repair.empty(); at += 0.0173) {
    // Starts again from the clean sound, so holes do not add up. When the loop ends by a repair,
    // `holed` still has the hole that caused it, and that is what gets written to holed.wav.
    holed = clean;
    const auto from = static_cast<std::size_t>(at * settings.sampleRate);
    // 55 samples at 22050 Hz are about 2.5 ms of silence.
    std::fill(holed.begin() + from, holed.begin() + from + 55, 0.0f);
    // A new decoder for each try, so nothing heard in an earlier one can influence the result.
    tape::AudioDecoder decoder(settings.sampleRate);
    decoder.Feed(holed);
    decoder.Finish();
    const std::vector<tape::Record> found = decoder.TakeRecords();
    // A hole counts only if one record was found, the decoder noted a repair, and the data equals
    // the original. The last condition rules out a repair that satisfies the checksum with the
    // wrong bytes.
    if (found.size() == 1 && !found[0].repairs.empty() && found[0].data == record.data) {
      repair = tape::RepairText(found[0]);
    }
  }
  // Stops here because the checks on the repair text below would prove nothing without one.
  ASSERT_FALSE(repair.empty()) << "no hole needed a repair";
  const testing::TempFolder folder;
  {
    // The block closes the writer before another process opens the file, so the program reads a
    // finished WAV.
    tape::WavWriter writer = tape::WavWriter::Create(folder / "holed.wav", settings.sampleRate);
    writer.Write(holed.data(), holed.size());
    writer.Close();
  }
  testing::ProgramRun info;
  info.arguments = {VELLMOR_TAPE_PATH, "info", "holed.wav"};
  info.workingFolder = folder.path();
  const testing::ProgramResult shown = testing::RunProgram(info);
  // A repaired record counts as good: it is reported, but as a note and not a fault, and the
  // status stays 0.
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_NE(shown.standardOutput.find("checksum good after repairing 1 byte, not text\n"), std::string::npos)
      << shown.standardOutput;
  // Only the start of the address is matched, because which byte was hit depends on where the
  // search stopped.
  EXPECT_NE(shown.standardOutput.find("    repaired: $03"), std::string::npos) << shown.standardOutput;
  EXPECT_NE(shown.standardOutput.find("(read $"), std::string::npos) << shown.standardOutput;
  // The hole lies at 3.15 s or later, so this time is not the hole's.
  EXPECT_NE(shown.standardOutput.find("  note: at 0:01.0"), std::string::npos) << shown.standardOutput;
  EXPECT_NE(shown.standardOutput.find(repair), std::string::npos) << shown.standardOutput;

  testing::ProgramRun dump;
  dump.arguments = {VELLMOR_TAPE_PATH, "dump", "holed.wav"};
  dump.workingFolder = folder.path();
  const testing::ProgramResult dumped = testing::RunProgram(dump);
  EXPECT_EQ(dumped.exitStatus, 0);
  EXPECT_NE(dumped.standardError.find("checksum good after repairing 1 byte, not text -> holed.bin"),
            std::string::npos)
      << dumped.standardError;

  // Whatever the record becomes, the repair is said where it was read.
  for (const char* command : {"dump", "ptp", "list", "wav"}) {
    testing::ProgramRun run;
    run.arguments = {VELLMOR_TAPE_PATH, command, "-o", std::string("out.") + command, "holed.wav"};
    // dump gets no -o and names its file itself, holed.bin, which the earlier dump has already
    // written; writing it again must succeed.
    if (std::string(command) == "dump") run.arguments = {VELLMOR_TAPE_PATH, command, "holed.wav"};
    run.workingFolder = folder.path();
    const testing::ProgramResult result = testing::RunProgram(run);
    EXPECT_EQ(result.exitStatus, 0) << command << ": " << result.standardError;
    EXPECT_NE(result.standardError.find("holed.wav: at 0:01.0"), std::string::npos)
        << command << ": " << result.standardError;
    // The same text the decoder gave in this process, up to the end of the line, so the programs
    // may add nothing after it.
    EXPECT_NE(result.standardError.find(": " + repair + "\n"), std::string::npos)
        << command << ": " << result.standardError;
  }
  // The listing's header says so too.
  EXPECT_NE(testing::ReadFile(folder / "out.list").find("good after repairing 1 byte"), std::string::npos);
}

// A dump written as a WAV at every speed reads back as the same record.
struct WavCase {
  const char* name;
  // Appended to the wav command, after the name of the dump.
  std::vector<std::string> options;
};

inline void PrintTo(const WavCase& c, std::ostream* out) { *out << c.name; }

class WavRoundTrip : public ::testing::TestWithParam<WavCase> {};

// Goes through both programs: the tape tool turns the dump into sound, the converter reads it
// back. What is compared is the text, and status 0 shows that the record was read without a fault.
TEST_P(WavRoundTrip, DumpToWavToDump) {
  const testing::TempFolder folder;
  folder.Write("m.bin", std::string(kMicroAde.data.begin(), kMicroAde.data.end()));
  testing::ProgramRun wav;
  // The address is hex without a $ sign and is required, as a dump carries none. Without -o the
  // result is named m.wav, which the next command relies on.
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

// The rates include 11025 Hz, the lowest that --rate accepts. The ID is given in hex and does not
// affect the text, so 7F must read back like the others.
INSTANTIATE_TEST_SUITE_P(
    Speeds, WavRoundTrip,
    ::testing::Values(WavCase{"Hypertape6", {"--hypertape", "6"}},
                      WavCase{"Hypertape3At11025Hz", {"--hypertape", "3", "--rate", "11025"}},
                      WavCase{"IdAndRate", {"--hypertape", "6", "--id", "7F", "--rate", "96000"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellmor
