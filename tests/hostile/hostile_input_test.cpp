// SPDX-License-Identifier: MIT
// Whatever a user hands the converter as a dump: it answers with a reason
// and an exit status, writes text only for real dumps, and never hangs.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter_process.h"
#include "temp_folder.h"

namespace vellmor::testing {
namespace {

using namespace std::string_literals;

// The s suffix takes the joined literal with its full length, so the zero bytes stay in it: 3 + 3
// + 3 + 1 = 10 bytes, the "Size =10" expected below.
const std::string kMicroAdeDump = "\x0D\x00\x0A" "LDA" "\x0D\x00\x14" "@"s;  // "LDA"

// One row of the table: what to set up, how to call the converter and what must come of it.
// Messages are compared whole, so a change in their wording, spacing or order has to be made here
// too.
struct HostileInput {
  std::string label;
  // Runs before the converter starts. It returns nothing, so a failed ASSERT inside it reaches the
  // test only through HasFatalFailure().
  std::function<void(const TempFolder&)> make;
  std::vector<std::string> arguments;
  // 1 as soon as one input is refused, even when another in the same call was converted, as in
  // FifoDoesNotStopTheBatch.
  int exitStatus;
  std::string standardError;
  // Left empty, it demands that the folder look exactly as make left it.
  FolderContents written;  // what the run adds to the folder
};

// Capturing by value copies the strings behind the references. The closure needs its own copies,
// because the arguments given in Cases() are temporaries and gone by the time the test calls it.
std::function<void(const TempFolder&)> File(const std::string& name, const std::string& bytes) {
  return [=](const TempFolder& folder) { folder.Write(name, bytes); };
}

// Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever; these
// rows can therefore show a hang.
std::function<void(const TempFolder&)> Fifo(const std::string& name) {
  return [=](const TempFolder& folder) {
    ASSERT_EQ(::mkfifo((folder / name).c_str(), 0644), 0);
  };
}

// Parentheses, not braces: a braced list would be taken as the characters themselves instead of a
// count and a byte.
std::string Repeated(char byte, std::size_t count) { return std::string(count, byte); }

// Each row gets a folder of its own, so file names may repeat between rows. The size rows sit on
// both sides of a limit: 3 + 65533 = 65536 bytes are converted, 3 + 65534 = 65537 are refused. For
// paper tape, the 7 characters of ";010000" and 16777216 - 7 + 1 zeros make 16777217, one too
// many.
std::vector<HostileInput> Cases() {
  // Follows the size directly, without the "is a" of a recognised dump. Rows using it expect the
  // refusal itself as a second line.
  const std::string notText = " not a text file\n";
  return {
      {"EmptyFile", File("empty.bin", ""), {"empty.bin"}, 1,
       "Tape file = empty.bin, Size =0" + notText + "vellmor-convert: empty.bin: Not a text file\n",
       {}},
      {"OneByteCWMoserMark", File("one.bin", "\x10"), {"one.bin"}, 0,
       "Tape file = one.bin, Size =1 is a CW Moser text file\n", {{"one.asm", ""}}},
      {"OneByteMicroAdeMark", File("cr.bin", "\x0D"), {"cr.bin"}, 0,
       "Tape file  cr.bin, Size =1 is a Micro Ade text file\n", {{"cr.asm", ""}}},
      {"OneByteZero", File("zero.bin", "\x00"s), {"zero.bin"}, 1,
       "Tape file = zero.bin, Size =1" + notText + "vellmor-convert: zero.bin: Not a text file\n",
       {}},
      {"TwoBytesCWMoserMark", File("two.bin", "\x10\x00"s), {"two.bin"}, 0,
       "Tape file = two.bin, Size =2 is a CW Moser text file\n", {{"two.asm", ""}}},
      {"TwoBytesSecondNotZero", File("two.bin", "\x10\x01"), {"two.bin"}, 1,
       "Tape file = two.bin, Size =2" + notText + "vellmor-convert: two.bin: Not a text file\n",
       {}},
      {"ThreeBytesCWMoserLine", File("three.bin", "\x10\x00\xC1"s), {"three.bin"}, 0,
       "Tape file = three.bin, Size =3 is a CW Moser text file\n", {{"three.asm", "A\r\n"}}},
      {"ThreeBytesMicroAdeNoText", File("three.bin", "\x0D\x00\x00"s), {"three.bin"}, 0,
       "Tape file  three.bin, Size =3 is a Micro Ade text file\n", {{"three.asm", ""}}},
      // The end of the data closes the text of a Micro Ade dump without "@".
      {"Exactly65536MicroAde", File("full.bin", "\x0D\x00\x00"s + Repeated('A', 65533)),
       {"full.bin"}, 0, "Tape file  full.bin, Size =65536 is a Micro Ade text file\n",
       {{"full.asm", Repeated('A', 65533) + "\r\n"}}},
      {"Exactly65536CWMoserEndingInTerminator",
       File("full.bin", "\x10\x00"s + Repeated('B', 65533) + "\xC3"), {"full.bin"}, 0,
       "Tape file = full.bin, Size =65536 is a CW Moser text file\n",
       {{"full.asm", Repeated('B', 65533) + "C\r\n"}}},
      {"Over65536", File("over.bin", "\x0D\x00\x00"s + Repeated('A', 65534)), {"over.bin"}, 1,
       "vellmor-convert: over.bin: Larger than 65536 bytes\n", {}},
      {"Folder", [](const TempFolder& folder) { folder.MakeFolder("tapes.bin"); },
       {"tapes.bin"}, 1, "vellmor-convert: tapes.bin: Is a folder\n", {}},
      {"Fifo", Fifo("pipe.bin"), {"pipe.bin"}, 1,
       "vellmor-convert: pipe.bin: Not a regular file\n", {}},
      {"FifoDoesNotStopTheBatch",
       [](const TempFolder& folder) {
         // Builds the closure and calls it at once. The pipe also comes first in the arguments, so
         // good.asm can appear only if the converter goes on after a refusal.
         Fifo("pipe.bin")(folder);
         folder.Write("good.bin", kMicroAdeDump);
       },
       {"pipe.bin", "good.bin"}, 1,
       "vellmor-convert: pipe.bin: Not a regular file\n"
       "Tape file  good.bin, Size =10 is a Micro Ade text file\n",
       {{"good.asm", "LDA\r\n"}}},
      {"DeviceZero", [](const TempFolder& folder) { folder.MakeFolder("out"); },
       {"-d", "out", "/dev/zero"}, 1, "vellmor-convert: /dev/zero: Not a regular file\n", {}},
      {"DeviceNull", [](const TempFolder& folder) { folder.MakeFolder("out"); },
       {"-d", "out", "/dev/null"}, 1, "vellmor-convert: /dev/null: Not a regular file\n", {}},
      {"DanglingSymlink",
       [](const TempFolder& folder) {
         // The target is relative and no step creates it: the name exists in the folder, yet
         // opening it finds no file.
         ASSERT_EQ(::symlink("missing.bin", (folder / "gone.bin").c_str()), 0);
       },
       {"gone.bin"}, 1, "vellmor-convert: gone.bin: File not found\n", {}},
      {"NameWithSpaces", File("side a .bin", kMicroAdeDump), {"side a .bin"}, 0,
       "Tape file  side a .bin, Size =10 is a Micro Ade text file\n",
       {{"side a .asm", "LDA\r\n"}}},
      {"NonAsciiName", File("B\xC3\xA4nder \xC3\xBC.bin", kMicroAdeDump),
       {"B\xC3\xA4nder \xC3\xBC.bin"}, 0,
       "Tape file  B\xC3\xA4nder \xC3\xBC.bin, Size =10 is a Micro Ade text file\n",
       {{"B\xC3\xA4nder \xC3\xBC.asm", "LDA\r\n"}}},
      // Beside it lie the names a careless conversion of the bytes would
      // produce; only the file with the very bytes given may be read.
      {"NameNotValidUtf8",
       [](const TempFolder& folder) {
         // The bytes 0xFF and 0xFE occur in no valid UTF-8, but a Linux file name may hold them.
         // The dump is 3 + 5 + 1 = 9 bytes long.
         folder.Write("tape\xFF\xFE.bin", "\x0D\x00\x00" "RIGHT" "@"s);
         // EF BF BD is U+FFFD, the Unicode replacement character, once for each bad byte. Reading
         // this file instead would put WRONG into the text.
         folder.Write("tape\xEF\xBF\xBD\xEF\xBF\xBD.bin", "\x0D\x00\x00" "WRONG" "@"s);
         // The same trap for a conversion that puts "?" in place of each bad byte.
         folder.Write("tape??.bin", "\x0D\x00\x00" "WRONG" "@"s);
       },
       {"tape\xFF\xFE.bin"}, 0,
       "Tape file  tape\xFF\xFE.bin, Size =9 is a Micro Ade text file\n",
       {{"tape\xFF\xFE.asm", "RIGHT\r\n"}}},
      // Paper tapes: what looks like one is read as one, whatever it holds.
      {"PaperTapeCountBeyondTheLine", File("big.ptp", ";FF0200" + Repeated('0', 40) + "\n"),
       {"big.ptp"}, 1,
       "vellmor-convert: big.ptp: line 1: line shorter than its count\n"
       "vellmor-convert: big.ptp: line 2: the tape ends without its last record\n"
       "vellmor-convert: big.ptp: No record on the tape could be read\n",
       {}},
      {"PaperTapeOfOnlyTheLastRecord", File("none.ptp", ";0000000000\r\n"), {"none.ptp"}, 1,
       "vellmor-convert: none.ptp: No record on the tape could be read\n", {}},
      {"PaperTapeBinaryAfterTheMark", File("bin.ptp", ";010200\xFF\xFE\x00\x80"s), {"bin.ptp"}, 1,
       "vellmor-convert: bin.ptp: line 1: not a hex digit\n"
       "vellmor-convert: bin.ptp: line 1: the tape ends without its last record\n"
       "vellmor-convert: bin.ptp: No record on the tape could be read\n",
       {}},
      {"PaperTapeRecordPastFfff", File("top.ptp", ";02FFFF0D00020D\n;0000010001\n"),
       {"top.ptp"}, 1,
       "vellmor-convert: top.ptp: line 1: record runs past $FFFF\n"
       "vellmor-convert: top.ptp: No record on the tape could be read\n",
       {}},
      {"SemicolonsAloneAreADump", File("semi.bin", Repeated(';', 100)), {"semi.bin"}, 1,
       "Tape file = semi.bin, Size =100" + notText + "vellmor-convert: semi.bin: Not a text file\n",
       {}},
      // A Micro Ade dump whose first line only looks like a paper tape.
      {"MicroAdeDumpStartingAsAPaperTape",
       File("c.bin", "\x0D\x00\x0A" ";123456" "\x0D\x00\x14" "@"s), {"c.bin"}, 0,
       "Tape file  c.bin, Size =14 is a Micro Ade text file\n", {{"c.asm", ";123456\r\n"}}},
      // The middle record failed: no text with a hole in it.
      {"PaperTapeWithAHoleInItsText",
       File("hole.ptp", ";0320000D000A003A\n;0320034C444100F8\n;0420060D001440008B\n;0000030003\n"),
       {"hole.ptp"}, 1,
       "Tape file  hole.ptp [$2000-$2009], Size =10 is a Micro Ade text file\n"
       "Gap $2003-$2005 never loaded, read as $00\n"
       "vellmor-convert: hole.ptp: line 2: checksum error\n"
       "vellmor-convert: hole.ptp: the text would have a hole ($2003-$2005 never loaded): no text "
       "written; --damaged writes it as read\n",
       {}},
      // Two inputs whose texts would have one name: the first text stays.
      {"TwoInputsOneTextName",
       [](const TempFolder& folder) {
         folder.Write("tape.bin", kMicroAdeDump);
         // The ten bytes of kMicroAdeDump again, as a record: count 0A, address 2000, and the sum
         // 0173, which is 371 in decimal. The last record gives the number of records before it,
         // 1.
         folder.Write("tape.ptp", ";0A20000D000A4C44410D0014400173\n;0000010001\n");
       },
       {"-q", "tape.bin", "tape.ptp"}, 1,
       "vellmor-convert: tape.ptp: tape.asm was already written for tape.bin\n",
       {{"tape.asm", "LDA\r\n"}}},
      // Sixteen MiB of the same record again and again is still a paper tape;
      // one byte more is refused before any of it is laid out.
      {"PaperTapeOverItsLimit",
       File("huge.ptp", ";010000" + Repeated('0', 16 * 1024 * 1024 - 7 + 1)),
       {"huge.ptp"}, 1, "vellmor-convert: huge.ptp: Larger than 16777216 bytes\n", {}},
  };
}

class HostileInputTest : public ::testing::TestWithParam<HostileInput> {};

// Lists the folder before the run, adds the texts the row expects and compares that with the
// listing afterwards. So a changed input or a leftover temporary file fails the case just as a
// missing text does.
TEST_P(HostileInputTest, AnswersWithReasonAndWritesOnlyText) {
  const HostileInput& input = GetParam();
  const TempFolder folder;
  input.make(folder);
  // An ASSERT that fails in make leaves only the closure it stands in. Without this check the
  // converter would run on a half-made folder.
  ASSERT_FALSE(HasFatalFailure());
  // Has to be taken after make and before the run, so that the inputs count as expected and
  // whatever the converter adds does not.
  FolderContents expected = folder.Contents();
  expected.insert(input.written.begin(), input.written.end());

  const ConverterRun run = RunConverter(folder.path(), input.arguments);

  // Ends the test here, since the status and messages of a run that did not finish would only add
  // misleading failures.
  ASSERT_TRUE(run.finished) << "the converter hung";
  EXPECT_EQ(run.exitStatus, input.exitStatus);
  EXPECT_EQ(run.standardError, input.standardError);
  // Reports belong on standard error, for converted dumps as well as refused ones.
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(folder.Contents(), expected);
}

// The case's label, wherever gtest shows the parameter (listings, failures).
void PrintTo(const HostileInput& c, std::ostream* out) { *out << c.label; }

// The label becomes the last part of the test's name, so it must be unique and made of letters,
// digits and underscores only, as gtest demands.
INSTANTIATE_TEST_SUITE_P(Converter, HostileInputTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace vellmor::testing
