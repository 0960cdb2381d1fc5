// SPDX-License-Identifier: MIT
// vellmor-convert --listing: a batch of tapes all become text files, texts
// as texts and programs as listings ca65 assembles back to their bytes.
#include <gtest/gtest.h>

#include "ca65_oracle.h"
#include "paper_tape_builder.h"
#include "recording_fixture.h"
#include "run_program.h"
#include "temp_folder.h"

namespace vellmor {
namespace {

// Checks --listing by a round trip: a small program is put on a tape or recording, the converter
// lists it, ca65 assembles the listing, and the bytes must be those that went in. The listing's
// layout may therefore change without breaking these tests. A Micro Ade text travels along in the
// same batch or recording and must still come out as plain text.
const std::vector<std::uint8_t> kProgram = {0xA9, 0x41, 0x20, 0xA0, 0x1E, 0x60};  // lda, jsr OUTCH
const std::vector<std::uint8_t> kMicroAde = {0x0D, 0x00, 0x0A, 'L', 'D', 'A', 0x0D, 0x00, 0x14, '@'};

// The program's own path goes in front, so callers pass only what a user would type after the
// name.
testing::ProgramResult Convert(const testing::TempFolder& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), VELLMOR_CONVERT_PATH);
  testing::ProgramRun run;
  run.arguments = std::move(arguments);
  run.workingFolder = folder.path();
  return testing::RunProgram(run);
}

// The last record is given 1, the number of data records before it. `data` has to fit into a
// single record.
std::string PaperTapeOf(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  return testing::RecordLine(address, data) + "\r\n" + testing::LastRecordLine(1) + "\r\n";
}

// `start` must be the address the program had on its tape. A listing that does not assemble ends
// only this helper, not the calling test; the listing is printed with either failure.
void ExpectAssemblesTo(const std::string& listing, std::uint16_t start,
                       const std::vector<std::uint8_t>& bytes) {
  const testing::Assembly assembly = testing::AssembleListing(listing, start);
  ASSERT_TRUE(assembly.assembled) << assembly.messages << "\n" << listing;
  EXPECT_EQ(assembly.bytes, std::string(bytes.begin(), bytes.end())) << listing;
}

TEST(ConvertListing, ProgramsListedTextsConvertedAsBefore) {
  const testing::TempFolder folder;
  folder.Write("prog.ptp", PaperTapeOf(0x0200, kProgram));
  folder.Write("text.ptp", PaperTapeOf(0x2000, kMicroAde));
  const testing::ProgramResult result =
      Convert(folder, {"--listing", "-d", "out", "prog.ptp", "text.ptp"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  // Six bytes from $0200 end at $0200 + 6 - 1 = $0205. The line is searched for, not compared
  // whole, because the text tape reports to the same stream.
  EXPECT_NE(result.standardError.find("prog.ptp: $0200-$0205, 6 bytes, listing -> out/prog.s\n"),
            std::string::npos)
      << result.standardError;
  ExpectAssemblesTo(folder.Read("out/prog.s"), 0x0200, kProgram);
  EXPECT_EQ(folder.Read("out/text.asm"), "LDA\r\n");
  EXPECT_FALSE(testing::Exists(folder / "out/text.s"));

  // Without --listing a program stays "Not a text file".
  const testing::ProgramResult plain = Convert(folder, {"-q", "prog.ptp"});
  EXPECT_EQ(plain.exitStatus, 1);
  EXPECT_EQ(plain.standardError, "vellmor-convert: prog.ptp: Not a text file\n");
}

// The same six bytes as a bare file: with no tape record around them nothing says where they load,
// so the converter must refuse and leave no listing.
TEST(ConvertListing, BinaryDumpHasNoAddress) {
  const testing::TempFolder folder;
  folder.Write("prog.bin", std::string(kProgram.begin(), kProgram.end()));
  const testing::ProgramResult result = Convert(folder, {"-q", "--listing", "prog.bin"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.standardError,
            "vellmor-convert: prog.bin: Not a text file; a binary dump has no address for a "
            "listing (vellmor-tape list --address HHHH)\n");
  EXPECT_FALSE(testing::Exists(folder / "prog.s"));
}

// A recording of a text record and a program record: the text named as
// its recording's text, the program as dump names its records.
TEST(ConvertListing, RecordingOfTextAndProgram) {
  const testing::TempFolder folder;
  folder.Write("side.wav", testing::RecordingOf({{testing::MakeRecord(0x01, 0x2000, kMicroAde)},
                                                 {testing::MakeRecord(0x02, 0x0200, kProgram)}}));
  const testing::ProgramResult result = Convert(folder, {"-q", "--listing", "side.wav"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(folder.Read("side.asm"), "LDA\r\n");
  ExpectAssemblesTo(folder.Read("side-02.s"), 0x0200, kProgram);

  // Two records would have to share x.txt, so the run is refused before either is written there.
  const testing::ProgramResult oneOutput =
      Convert(folder, {"-q", "--listing", "-o", "x.txt", "side.wav"});
  EXPECT_EQ(oneOutput.exitStatus, 1);
  EXPECT_EQ(oneOutput.standardError,
            "vellmor-convert: side.wav: 2 records: --output takes one; use --directory\n");
  EXPECT_FALSE(testing::Exists(folder / "x.txt"));
}

}  // namespace
}  // namespace vellmor
