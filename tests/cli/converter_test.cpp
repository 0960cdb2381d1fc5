// SPDX-License-Identifier: MIT
// vellmor-convert as scripts use it: exit statuses, messages, output files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "cli_case.h"
#include "paper_tape_builder.h"
#include "run_program.h"
#include "temp_folder.h"

namespace vellmor {
namespace {

using testing::Bytes;
using testing::LastRecordLine;
using testing::RecordLine;
using testing::Exists;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::ReadFile;
using testing::RunProgram;
using testing::TempFolder;

// Runs the converter as a separate process on tiny dumps in fresh folders and compares what a
// script would see: exit status, both output streams and the files left. Most checks are rows of
// CliCase tables, which all pass through one parameterised test. Cases that need links,
// permissions or a file size limit prepare their own folder and start the program themselves. The
// constants are built at start-up in the order they stand, so kMicroAde has to stay above the
// paper tapes cut from it.
const std::string kMicroAde = Bytes({0x0D, 0x00, 0x0A, 'L', 'D', 'A', 0x0D, 0x00, 0x14, '@'});
// Seven bytes, the "Size =7" of kCWMoserInfo. The text differs from kMicroAde's (STA, not LDA), so
// a batch that mixed up its outputs would be noticed.
const std::string kCWMoser = Bytes({0x10, 0x00, 'S', 'T', 0xC1, 0x20, 0x00});
const std::string kMicroAdeInfo = "Tape file  m.bin, Size =10 is a Micro Ade text file\n";
const std::string kCWMoserInfo = "Tape file = c.bin, Size =7 is a CW Moser text file\n";
// One byte over the 65536 named in the refusal, the smallest size that must be turned away.
const std::string kTooLarge = std::string(65537, 'A');
const std::string kUsageHint = "Try 'vellmor-convert --help' for more information.\n";

using testing::CliCase;

// For tests that need more than a table row: the caller keeps the folder, so it can prepare links
// or permissions, run several times and look at the files afterwards.
ProgramResult RunConverterIn(const TempFolder& folder, std::vector<std::string> arguments,
                             std::string standardInput = {}) {
  ProgramRun run;
  run.arguments = {VELLMOR_CONVERT_PATH};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  run.standardInput = std::move(standardInput);
  run.workingFolder = folder.path();
  return RunProgram(run);
}

// Each case runs in a fresh folder holding m.bin (Micro Ade), c.bin (CW Moser)
// and x.txt (not a text file) plus its own files.
class Converter : public ::testing::TestWithParam<CliCase> {};

// The three files given here are compared again after the run, so a row that tries to overwrite
// m.bin need not list it as an expected file. x.txt is nine bytes long, line end included, hence
// the "Size =9" in the messages.
TEST_P(Converter, ExitStatusMessagesAndFiles) {
  testing::CheckCliCase(VELLMOR_CONVERT_PATH, GetParam(),
                        {{"m.bin", kMicroAde}, {"c.bin", kCWMoser}, {"x.txt", "LDA #$00\n"}});
}

// Rows list name, arguments, status, standard output, standard error, expected files, extra files
// and standard input; an empty {} keeps a place, as where kCWMoser must land in the last one. The
// old file of 5000 bytes is far longer than the new text, so a tail left over would show.
// "texts/keep" is there only to make the folder exist beforehand. When -o is given twice the later
// one counts and text.s must not appear. The row's name becomes the test's name, so it must be
// unique within its table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Converting, Converter,
    ::testing::Values(
        CliCase{"MicroAdeBesideItsDump", {"m.bin"}, 0, "", kMicroAdeInfo, {{"m.asm", "LDA\r\n"}}},
        CliCase{"CWMoserQuiet", {"-q", "c.bin"}, 0, "", "", {{"c.asm", "STA\r\n"}}},
        CliCase{"BothInOneCall",
                {"m.bin", "c.bin"},
                0,
                "",
                kMicroAdeInfo + kCWMoserInfo,
                {{"m.asm", "LDA\r\n"}, {"c.asm", "STA\r\n"}}},
        CliCase{"LfLineEnds", {"--lf", "m.bin"}, 0, "", kMicroAdeInfo, {{"m.asm", "LDA\n"}}},
        CliCase{"OutputFile", {"-o", "text.s", "m.bin"}, 0, "", kMicroAdeInfo,
                {{"text.s", "LDA\r\n"}, {"m.asm", std::nullopt}}},
        CliCase{"OutputAttachedAndLong", {"-otext.s", "--output=other.s", "m.bin"}, 0, "",
                kMicroAdeInfo, {{"other.s", "LDA\r\n"}, {"text.s", std::nullopt}}},
        CliCase{"OutputToStandardOutput", {"-o", "-", "c.bin"}, 0, "STA\r\n", kCWMoserInfo,
                {{"c.asm", std::nullopt}}},
        CliCase{"OutputFileIsReplaced", {"-o", "old.asm", "m.bin"}, 0, "", kMicroAdeInfo,
                {{"old.asm", "LDA\r\n"}}, {{"old.asm", std::string(5000, 'x')}}},
        CliCase{"IntoAFolder", {"-d", "texts", "m.bin", "c.bin"}, 0, "",
                kMicroAdeInfo + kCWMoserInfo,
                {{"texts/m.asm", "LDA\r\n"}, {"texts/c.asm", "STA\r\n"}, {"m.asm", std::nullopt}},
                {{"texts/keep", ""}}},
        CliCase{"NameWithoutExtensionGetsOne", {"-q", "tape"}, 0, "", "", {{"tape.asm", "LDA\r\n"}},
                {{"tape", kMicroAde}}},
        CliCase{"OnlyTheLastExtensionIsReplaced", {"-q", "a.b.kim"}, 0, "", "",
                {{"a.b.asm", "LDA\r\n"}}, {{"a.b.kim", kMicroAde}}},
        CliCase{"HiddenNameKeepsItsDot", {"-q", ".tape"}, 0, "", "", {{".tape.asm", "LDA\r\n"}},
                {{".tape", kMicroAde}}},
        CliCase{"StandardInputToStandardOutput", {"-"}, 0, "LDA\r\n",
                "Tape file  (standard input), Size =10 is a Micro Ade text file\n", {}, {},
                kMicroAde},
        CliCase{"StandardInputToAFile", {"-q", "-o", "in.asm", "-"}, 0, "", "",
                {{"in.asm", "STA\r\n"}}, {}, kCWMoser},
        CliCase{"DoubleDashEndsOptions", {"-q", "--", "-m.bin"}, 0, "", "",
                {{"-m.asm", "LDA\r\n"}}, {{"-m.bin", kMicroAde}}}),
    [](const auto& info) { return std::string(info.param.name); });

// kMicroAde in two records of a paper tape at $2000, and the same tape
// with the second record's checksum off by one.
std::vector<std::uint8_t> DumpBytes(std::size_t from, std::size_t to) {
  // Takes `from` up to but not including `to`: (0, 6) and (6, 10) together give the ten bytes once
  // each. `to` may not exceed the size of kMicroAde.
  return std::vector<std::uint8_t>(kMicroAde.begin() + from, kMicroAde.begin() + to);
}
// The first record holds six bytes, so the second starts at $2000 + 6 = $2006. The last record is
// given 2, the number of data records.
const std::string kPaperTape = RecordLine(0x2000, DumpBytes(0, 6)) + "\r\n" +
                               RecordLine(0x2006, DumpBytes(6, 10)) + "\r\n" +
                               LastRecordLine(2) + "\r\n";
const std::string kDamagedPaperTape = RecordLine(0x2000, DumpBytes(0, 6)) + "\r\n" +
                                      RecordLine(0x2006, DumpBytes(6, 10), 1) + "\r\n" +
                                      LastRecordLine(2) + "\r\n";
// Ten bytes from $2000 end at $2000 + 10 - 1 = $2009.
const std::string kPaperTapeInfo =
    "Tape file  p.ptp [$2000-$2009], Size =10 is a Micro Ade text file\n";

// In GapIsNamed six bytes fill $2000-$2005 and four start at $2008, so two are missing and the
// size is 6 + 2 + 4 = 12, ending at $200B. With the second record damaged only the first six bytes
// count and no text is written; --damaged writes it, yet the status stays 1. The torn tape is cut
// at its last ';', which removes just the closing record: the text is whole, but the status is
// again 1. NothingUsable has a single data record, so its bad checksum leaves nothing to convert.
INSTANTIATE_TEST_SUITE_P(
    PaperTapes, Converter,
    ::testing::Values(
        CliCase{"BesideItsFile", {"p.ptp"}, 0, "", kPaperTapeInfo, {{"p.asm", "LDA\r\n"}},
                {{"p.ptp", kPaperTape}}},
        CliCase{"KnownByContentNotByName", {"-q", "tape.bin"}, 0, "", "",
                {{"tape.asm", "LDA\r\n"}}, {{"tape.bin", kPaperTape}}},
        CliCase{"InfoOnly", {"--info", "p.ptp"}, 0, kPaperTapeInfo, "", {{"p.asm", std::nullopt}},
                {{"p.ptp", kPaperTape}}},
        CliCase{"FromStandardInput", {"-"}, 0, "LDA\r\n",
                "Tape file  (standard input) [$2000-$2009], Size =10 is a Micro Ade text file\n",
                {}, {}, kPaperTape},
        CliCase{"GapIsNamed", {"p.ptp"}, 0, "",
                "Tape file  p.ptp [$2000-$200B], Size =12 is a Micro Ade text file\n"
                "Gap $2006-$2007 never loaded, read as $00\n",
                {{"p.asm", "LDA\r\n"}},
                {{"p.ptp", RecordLine(0x2000, DumpBytes(0, 6)) + "\n" +
                               RecordLine(0x2008, DumpBytes(6, 10)) + "\n" + LastRecordLine(2)}}},
        CliCase{"ChecksumErrorInsideTheTextWritesNoText", {"p.ptp"}, 1, "",
                "Tape file  p.ptp [$2000-$2005], Size =6 is a Micro Ade text file\n"
                "vellmor-convert: p.ptp: line 2: checksum error\n"
                "vellmor-convert: p.ptp: the text would have a hole (record $2006-$2009 failed its "
                "checksum): no text written; --damaged writes it as read\n",
                {{"p.asm", std::nullopt}}, {{"p.ptp", kDamagedPaperTape}}},
        CliCase{"DamagedRecordUsedOnRequest", {"--damaged", "p.ptp"}, 1, "",
                kPaperTapeInfo + "vellmor-convert: p.ptp: line 2: checksum error (data used anyway)\n",
                {{"p.asm", "LDA\r\n"}}, {{"p.ptp", kDamagedPaperTape}}},
        CliCase{"TornTapeKeepsWhatWasRead", {"p.ptp"}, 1, "",
                kPaperTapeInfo + "vellmor-convert: p.ptp: line 3: the tape ends without its last record\n",
                {{"p.asm", "LDA\r\n"}},
                {{"p.ptp", kPaperTape.substr(0, kPaperTape.rfind(';'))}}},
        CliCase{"NothingUsable", {"p.ptp"}, 1, "",
                "vellmor-convert: p.ptp: line 1: checksum error\n"
                "vellmor-convert: p.ptp: checksum error in record $2000-$2009 at line 1\n",
                {{"p.asm", std::nullopt}},
                {{"p.ptp", RecordLine(0x2000, DumpBytes(0, 10), 3) + "\n" + LastRecordLine(1)}}},
        CliCase{"KeepTabs", {"-q", "--keep-tabs", "t.bin"}, 0, "", "", {{"t.asm", "L\tA\r\n"}},
                {{"t.bin", Bytes({0x0D, 0, 0, 'L', 0x09, 'A', 0x0A, '@'})}}},
        CliCase{"TabsDroppedByDefault", {"-q", "t.bin"}, 0, "", "", {{"t.asm", "LA\r\n"}},
                {{"t.bin", Bytes({0x0D, 0, 0, 'L', 0x09, 'A', 0x0A, '@'})}}},
        CliCase{"DirectoryIsMadeWithItsParents", {"-q", "-d", "new/deeper", "m.bin"}, 0, "", "",
                {{"new/deeper/m.asm", "LDA\r\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A dump that fails does not stop the batch: messages keep the order of the arguments, good dumps
// are still converted, and the status is 1. Only standard input with --directory is a usage error,
// with status 2. In OutputIsAnotherDumpOfTheBatch the text of c.bin would land on c.asm, which is
// a later argument, so the refusal has to look at the whole list of inputs, not just the current
// one. tape.asm gets its own name back when its extension is replaced. /dev/full is the Linux
// device on which every write fails for lack of space.
INSTANTIATE_TEST_SUITE_P(
    Refusing, Converter,
    ::testing::Values(
        CliCase{"NotAText", {"x.txt"}, 1, "",
                "Tape file = x.txt, Size =9 not a text file\n"
                "vellmor-convert: x.txt: Not a text file\n",
                {{"x.asm", std::nullopt}}},
        CliCase{"MissingDump", {"nope.bin"}, 1, "", "vellmor-convert: nope.bin: File not found\n"},
        CliCase{"TooLarge", {"big.bin"}, 1, "", "vellmor-convert: big.bin: Larger than 65536 bytes\n",
                {{"big.asm", std::nullopt}}, {{"big.bin", kTooLarge}}},
        CliCase{"FolderAsDump", {"texts"}, 1, "", "vellmor-convert: texts: Is a folder\n", {},
                {{"texts/keep", ""}}},
        CliCase{"OneBadDumpInABatch", {"m.bin", "x.txt", "nope.bin", "c.bin"}, 1, "",
                kMicroAdeInfo +
                    "Tape file = x.txt, Size =9 not a text file\n"
                    "vellmor-convert: x.txt: Not a text file\n"
                    "vellmor-convert: nope.bin: File not found\n" +
                    kCWMoserInfo,
                {{"m.asm", "LDA\r\n"}, {"c.asm", "STA\r\n"}, {"x.asm", std::nullopt}}},
        CliCase{"MissingOutputFolder", {"-o", "nodir/m.asm", "m.bin"}, 1, "",
                kMicroAdeInfo + "vellmor-convert: nodir/m.asm: Invalid filename\n"},
        CliCase{"StandardInputWithDirectory", {"-d", "texts", "-"}, 2, "",
                "vellmor-convert: standard input has no name: use -o\n" + kUsageHint,
                {{"texts", std::nullopt}}, {}, kMicroAde},
        CliCase{"OutputIsAFolder", {"-q", "-o", "texts", "m.bin"}, 1, "",
                "vellmor-convert: texts: Access denied\n", {{"texts/keep", ""}},
                {{"texts/keep", ""}}},
        CliCase{"DiskFull", {"-q", "-o", "/dev/full", "m.bin"}, 1, "",
                "vellmor-convert: /dev/full: Disk full\n"},
        CliCase{"OutputIsTheDump", {"-q", "-o", "m.bin", "m.bin"}, 1, "",
                "vellmor-convert: m.bin: Refusing to overwrite an input dump\n"},
        CliCase{"OutputIsTheDumpSpelledOtherwise", {"-q", "-o", "./sub/../m.bin", "m.bin"}, 1, "",
                "vellmor-convert: ./sub/../m.bin: Refusing to overwrite an input dump\n", {},
                {{"sub/keep", ""}}},
        CliCase{"OutputIsAnotherDumpOfTheBatch", {"-q", "-d", ".", "c.bin", "c.asm"}, 1, "",
                "vellmor-convert: ./c.asm: Refusing to overwrite an input dump\n"
                "vellmor-convert: c.asm: Not a text file\n",
                {{"c.asm", "dump"}}, {{"c.asm", "dump"}}},
        CliCase{"DefaultNameIsTheDump", {"-q", "tape.asm"}, 1, "",
                "vellmor-convert: tape.asm: Refusing to overwrite an input dump\n",
                {{"tape.asm", kMicroAde}}, {{"tape.asm", kMicroAde}}}),
    [](const auto& info) { return std::string(info.param.name); });

// With --info the lines about each dump are the answer and go to standard output; in a conversion
// they go to standard error, leaving standard output free for the text. A file that is no text is
// a valid finding with status 0, while a missing one gives 1 and the next dump is still looked at.
INSTANTIATE_TEST_SUITE_P(
    Informing, Converter,
    ::testing::Values(
        CliCase{"InfoOnly", {"--info", "m.bin", "c.bin", "x.txt"}, 0,
                kMicroAdeInfo + kCWMoserInfo + "Tape file = x.txt, Size =9 not a text file\n", "",
                {{"m.asm", std::nullopt}, {"c.asm", std::nullopt}}},
        CliCase{"InfoOnAMissingDump", {"-i", "nope.bin", "m.bin"}, 1, kMicroAdeInfo,
                "vellmor-convert: nope.bin: File not found\n"},
        CliCase{"Version", {"--version"}, 0, "vellmor-convert 1.3.0.5\n", ""},
        CliCase{"ShortVersion", {"-V"}, 0, "vellmor-convert 1.3.0.5\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Status 2 sets a wrong command line apart from a dump that failed, which gives 1. Each row
// expects one complaint followed by the hint, and an empty standard output. m.bin exists in these
// runs, so where m.asm is expected to be absent, it shows that nothing was converted before the
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Usage, Converter,
    ::testing::Values(
        CliCase{"NoDump", {}, 2, "", "vellmor-convert: no dump given\n" + kUsageHint},
        CliCase{"OutputWithTwoDumps", {"-o", "a.asm", "m.bin", "c.bin"}, 2, "",
                "vellmor-convert: --output takes only one dump\n" + kUsageHint,
                {{"a.asm", std::nullopt}, {"m.asm", std::nullopt}}},
        CliCase{"UnknownOption", {"-x", "m.bin"}, 2, "",
                "vellmor-convert: unknown option '-x'\n" + kUsageHint, {{"m.asm", std::nullopt}}},
        CliCase{"UnknownLongOption", {"--crlf", "m.bin"}, 2, "",
                "vellmor-convert: unknown option '--crlf'\n" + kUsageHint},
        CliCase{"OutputWithoutValue", {"m.bin", "-o"}, 2, "",
                "vellmor-convert: option '-o' needs a value\n" + kUsageHint},
        CliCase{"LongOutputWithoutValue", {"m.bin", "--output"}, 2, "",
                "vellmor-convert: option '--output' needs a value\n" + kUsageHint},
        CliCase{"FlagGivenAValue", {"--info=yes", "m.bin"}, 2, "",
                "vellmor-convert: option '--info' takes no value\n" + kUsageHint},
        CliCase{"OutputAndDirectory", {"-o", "a", "-d", "b", "m.bin"}, 2, "",
                "vellmor-convert: --output and --directory exclude each other\n" + kUsageHint},
        CliCase{"InfoWithOutput", {"-i", "-o", "a", "m.bin"}, 2, "",
                "vellmor-convert: --info writes no text file\n" + kUsageHint}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConverterHelp, ListsEveryOption) {
  const TempFolder folder;
  const ProgramResult result = RunConverterIn(folder, {"--help"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  // Only these pieces are searched for, so descriptions and layout of the help can change freely;
  // a failure prints the piece that is missing.
  for (const char* option : {"Usage: vellmor-convert [OPTIONS] DUMP...", "--output FILE",
                             "--directory DIR", "--info", "--lf", "--keep-tabs", "--damaged",
                             "--quiet", "--version"}) {
    EXPECT_NE(result.standardOutput.find(option), std::string::npos) << option;
  }
}

// The same file under other names: none may be written over.
TEST(ConverterRefusal, LinksToTheDumpAreTheDump) {
  const TempFolder folder;
  folder.Write("m.bin", kMicroAde);
  // A hard link is a path of its own that leads to no other, so comparing resolved paths would
  // catch soft.asm but miss this one.
  ASSERT_EQ(::link((folder / "m.bin").c_str(), (folder / "hard.asm").c_str()), 0);
  // The target is read relative to the folder that holds the link, not to the folder the test runs
  // in.
  ASSERT_EQ(::symlink("m.bin", (folder / "soft.asm").c_str()), 0);
  for (const char* output : {"hard.asm", "soft.asm"}) {
    const ProgramResult result = RunConverterIn(folder, {"-q", "-o", output, "m.bin"});
    EXPECT_EQ(result.exitStatus, 1) << output;
    EXPECT_EQ(result.standardError,
              std::string("vellmor-convert: ") + output + ": Refusing to overwrite an input dump\n");
  }
  // The error message alone would not show that the dump was emptied before the refusal.
  EXPECT_EQ(ReadFile(folder / "m.bin"), kMicroAde);
}

TEST(ConverterRefusal, WritesThroughALinkToAnotherFile) {
  const TempFolder folder;
  folder.Write("m.bin", kMicroAde);
  folder.Write("real.asm", "old");
  ASSERT_EQ(::symlink("real.asm", (folder / "link.asm").c_str()), 0);
  const ProgramResult result = RunConverterIn(folder, {"-q", "-o", "link.asm", "m.bin"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  // Replacing the output by renaming a new file over "link.asm" would turn the link into a plain
  // file and leave real.asm old, so both the link and its target are checked.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.asm"));
  EXPECT_EQ(ReadFile(folder / "real.asm"), "LDA\r\n");
}

// A failure while the text is written leaves the earlier file as it was and
// no half-written file behind.
TEST(ConverterAtomicWrite, FailureKeepsTheEarlierFile) {
  const TempFolder folder;
  std::string dump = Bytes({0x0D, 0, 0});
  // 200 lines of 40 letters, each with a two-byte line end, make 200 * 42 = 8400 bytes of text,
  // about twice the limit set below, so the write must fail part of the way.
  for (int line = 0; line < 200; ++line) dump += std::string(40, 'A') + Bytes({0x0D, 0, 0});
  folder.Write("long.bin", dump + "@");
  folder.Write("long.asm", "earlier text");

  ProgramRun run;
  run.arguments = {VELLMOR_CONVERT_PATH, "-q", "long.bin"};
  run.workingFolder = folder.path();
  // Going past the limit normally kills a process with SIGXFSZ. An ignored signal stays ignored in
  // the program the shell starts, so there the write fails with an error the converter can report.
  run.prelude = "trap '' XFSZ; ulimit -f 4";  // files may not grow past 4 KiB
  const ProgramResult result = RunProgram(run);

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError, "vellmor-convert: long.asm: File too large\n");
  EXPECT_EQ(ReadFile(folder / "long.asm"), "earlier text");
  // A temporary file left behind would show up as a third name. The names are sorted because a
  // folder is listed in no fixed order.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"long.asm", "long.bin"}));
}

TEST(ConverterAtomicWrite, ReplacedFileKeepsItsPermissions) {
  const TempFolder folder;
  folder.Write("m.bin", kMicroAde);
  folder.Write("m.asm", "old");
  // 0640 is neither the 0600 of a file made by mkstemp nor the 0644 a new file gets under the
  // common umask 022, so a mode that was not carried over would be noticed.
  ASSERT_EQ(::chmod((folder / "m.asm").c_str(), 0640), 0);
  ASSERT_EQ(RunConverterIn(folder, {"-q", "m.bin"}).exitStatus, 0);
  struct stat status {};
  ASSERT_EQ(::stat((folder / "m.asm").c_str(), &status), 0);
  // st_mode also holds the file type; the mask leaves the permission bits and the set-id and
  // sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(folder / "m.asm"), "LDA\r\n");
}

// Refused access, seen by an ordinary user (root ignores permissions).
TEST(ConverterAccess, UnreadableDumpUnwritableFolderAndReadOnlyFile) {
  const TempFolder folder;
  const std::string secret = folder.Write("secret.bin", kMicroAde);
  ASSERT_EQ(::chmod(secret.c_str(), 0000), 0);
  std::filesystem::create_directory(folder / "locked");
  folder.Write("locked/m.bin", kMicroAde);
  folder.Write("locked/m.asm", "earlier");
  // Locked only after its files are in. 0555 still lets others enter and read, so m.bin can be
  // opened and the refusal concerns the output alone.
  ASSERT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
  std::filesystem::create_directory(folder / "open");
  // Set with chmod because the mode of a newly made folder is narrowed by the umask.
  ASSERT_EQ(::chmod((folder / "open").c_str(), 0777), 0);
  folder.Write("open/m.bin", kMicroAde);
  folder.Write("open/m.asm", "read-only");
  ASSERT_EQ(::chmod((folder / "open/m.asm").c_str(), 0444), 0);

  ProgramRun run;
  // One run takes all three, so it also shows that a refusal does not keep the next dump from
  // being tried. The first message names the input that could not be read, the other two the
  // output that could not be written.
  run.arguments = {VELLMOR_CONVERT_PATH, "-q", "secret.bin", "locked/m.bin", "open/m.bin"};
  run.workingFolder = folder.path();
  run.asUnprivilegedUser = true;
  const ProgramResult result = RunProgram(run);

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "vellmor-convert: secret.bin: Access denied\n"
            "vellmor-convert: locked/m.asm: Access denied\n"
            "vellmor-convert: open/m.asm: Access denied\n");
  EXPECT_FALSE(Exists(folder / "secret.asm"));
  EXPECT_EQ(ReadFile(folder / "locked/m.asm"), "earlier");
  // Renaming over it would be allowed by the folder; the file says no.
  EXPECT_EQ(ReadFile(folder / "open/m.asm"), "read-only");
}

}  // namespace
}  // namespace vellmor
