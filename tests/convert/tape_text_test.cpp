// SPDX-License-Identifier: MIT
// The two dump layouts, byte by byte: each fixture goes the whole way from a
// file on disk through loading, detection and extraction to the text file.
#include "tape_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "conversion_state.h"
#include "temp_folder.h"

namespace vellmor {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempFolder;

// Pins down how dumps in the two layouts become text, one named table row for each rule. The
// Extraction rows go through a ConversionState, whose calls build on one another: open, load,
// create the text file, convert, close. The KeepingTabs rows leave out the disk and call the
// extraction functions on a buffer in memory, so that both settings for control codes run over the
// same bytes. The last tests check the line shown to the user about a loaded dump and the file
// name within it.
struct Fixture {
  const char* name;
  std::string dump;
  TapeKind kind;
  std::string text;  // the text file's bytes
};

// gtest finds this overload through the namespace of Fixture, so a failing row is shown by its
// name and not as the raw bytes of the struct.
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

class Extraction : public ::testing::TestWithParam<Fixture> {};

// Folder and state are made afresh for each row, so no row sees files or state left by another.
// The load and the kind are ASSERTs because converting makes sense only after both hold; the text
// itself is compared last.
TEST_P(Extraction, WritesExactlyTheseBytes) {
  const Fixture& fixture = GetParam();
  const TempFolder folder;
  ConversionState state;
  state.OpenJuniorFile(folder.Write("dump.bin", fixture.dump));
  ASSERT_EQ(state.LoadJuniorFile(), LoadOutcome::Loaded);
  ASSERT_EQ(state.LoadedKind(), fixture.kind);
  if (fixture.kind == TapeKind::NotText) return;  // nothing to convert

  state.CreateAsmFile(folder / "dump.asm");
  state.ConvertLoadedDump();
  // Closed before the comparison, which opens the file by its path and has to see all of it.
  state.CloseAsmFile();
  EXPECT_EQ(ReadFile(folder / "dump.asm"), fixture.text);
  EXPECT_FALSE(state.AsmFileIsOpen);
}

// The rules these rows fix: 0D marks the layout and is skipped together with the two bytes after
// it. Each later 0D ends a line and also skips two bytes, and "@" or the end of the data ends the
// text. In OneLineThenAt, 0D 00 0A is skipped, LDA is kept, 0D ends the line, 00 14 is skipped and
// "@" stops, which gives "LDA" and CR LF. Characters standing before the end still become a line,
// but an empty rest adds none.
INSTANTIATE_TEST_SUITE_P(
    MicroAde, Extraction,
    ::testing::Values(
        Fixture{"OneLineThenAt", Bytes({0x0D, 0x00, 0x0A, 'L', 'D', 'A', 0x0D, 0x00, 0x14, '@'}),
                TapeKind::MicroAde, "LDA\r\n"},
        Fixture{"AtRightAtTheStart", Bytes({0x0D, 0x00, 0x00, '@', 'A', 0x0D, 0, 0}),
                TapeKind::MicroAde, ""},
        Fixture{"EmptyLinesAreBareCrLf",
                Bytes({0x0D, 0, 0, 0x0D, 0x00, 0x00, 0x0D, 0x00, 0x00, '@'}), TapeKind::MicroAde,
                "\r\n\r\n"},
        Fixture{"TextBeforeAtIsALastLine", Bytes({0x0D, 0, 0, 'A', 0x0D, 0, 0, 'B', 'C', '@'}),
                TapeKind::MicroAde, "A\r\nBC\r\n"},
        Fixture{"AtInsideALineEndsTheText",
                Bytes({0x0D, 0, 0, 'A', 'B', '@', 'C', 0x0D, 0, 0, 'D', 0x0D, 0, 0}),
                TapeKind::MicroAde, "AB\r\n"},
        Fixture{"ControlCodesAreDropped",
                Bytes({0x0D, 0, 0, 'A', 0x09, 'B', 0x0A, 0x00, 0x1F, 0x0D, 0, 0, '@'}),
                TapeKind::MicroAde, "AB\r\n"},
        Fixture{"HighBytesPassUnchanged", Bytes({0x0D, 0, 0, 0xC1, 0xFF, 0x80, 0x0D, 0, 0, '@'}),
                TapeKind::MicroAde, "\xC1\xFF\x80\r\n"},
        Fixture{"SkippedBytesAreNeverExamined",
                Bytes({0x0D, '@', 0x0D, 'A', 0x0D, '@', 0x0D, 'B', '@'}), TapeKind::MicroAde,
                "A\r\nB\r\n"},
        Fixture{"EndOfDataEndsTheText", Bytes({0x0D, 0, 0, 'A', 0x0D, 0, 0, 'B', 'C'}),
                TapeKind::MicroAde, "A\r\nBC\r\n"},
        Fixture{"EndOfDataRightAfterALine", Bytes({0x0D, 0, 0, 'A', 0x0D, 0, 0}),
                TapeKind::MicroAde, "A\r\n"},
        Fixture{"LineEndWhoseSkippedBytesAreMissing", Bytes({0x0D, 0, 0, 'A', 0x0D}),
                TapeKind::MicroAde, "A\r\n"},
        Fixture{"MarkOnly", Bytes({0x0D}), TapeKind::MicroAde, ""},
        Fixture{"SecondByteZeroIsStillMicroAde", Bytes({0x0D, 0x00, 0x00, 'X', '@'}),
                TapeKind::MicroAde, "X\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here a byte with bit 7 set ends the line, its low seven bits are the last character, and two
// bytes after it are skipped. In OneLine, C1 gives 41, an "A", so the result is "LDA". 80 and 8D
// give 00 and 0D, control codes that are dropped, so they end a line without adding to it. Unlike
// in Micro Ade, characters after the last finished line are lost, and "@" has no special meaning.
INSTANTIATE_TEST_SUITE_P(
    CWMoser, Extraction,
    ::testing::Values(
        Fixture{"OneLine", Bytes({0x10, 0x00, 'L', 'D', 0xC1, 0x20, 0x00}), TapeKind::CWMoser,
                "LDA\r\n"},
        Fixture{"TerminatorBelowSpaceAddsNothing",
                Bytes({0x10, 0x00, 'A', 0x80, 0, 0, 0x8D, 0, 0, 'B', 0xC3, 0, 0}),
                TapeKind::CWMoser, "A\r\n\r\nBC\r\n"},
        Fixture{"UnfinishedLastLineIsDropped", Bytes({0x10, 0x00, 'A', 0xC2, 0, 0, 'C', 'D'}),
                TapeKind::CWMoser, "AB\r\n"},
        Fixture{"MarkOnly", Bytes({0x10, 0x00}), TapeKind::CWMoser, ""},
        Fixture{"OneByteMark", Bytes({0x10}), TapeKind::CWMoser, ""},
        Fixture{"AtIsAnOrdinaryCharacter", Bytes({0x10, 0x00, '@', 0xC0, 0, 0}),
                TapeKind::CWMoser, "@@\r\n"},
        Fixture{"ControlCodesAreDropped", Bytes({0x10, 0x00, 'A', 0x09, 0x0D, 0x00, 0xC2, 0, 0}),
                TapeKind::CWMoser, "AB\r\n"},
        Fixture{"SkippedBytesAreNeverExamined", Bytes({0x10, 0x00, 0xC1, 0xC2, 0xC3, 0xC4}),
                TapeKind::CWMoser, "A\r\nD\r\n"},
        Fixture{"TerminatorAsLastByte", Bytes({0x10, 0x00, 'A', 0xC2}), TapeKind::CWMoser,
                "AB\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Detection has to refuse these. A first byte of 10 is not enough when the second is 01, though a
// 10 alone in the file passes as CW Moser above. The empty text column is not compared, since the
// test returns before converting.
INSTANTIATE_TEST_SUITE_P(
    NotText, Extraction,
    ::testing::Values(Fixture{"Empty", "", TapeKind::NotText, ""},
                      Fixture{"ZeroByte", Bytes({0x00, 0x00}), TapeKind::NotText, ""},
                      Fixture{"CWMoserMarkWithNonZeroSecondByte", Bytes({0x10, 0x01, 'A', 0xC2}),
                              TapeKind::NotText, ""},
                      Fixture{"PlainText", "LDA #$00\n", TapeKind::NotText, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --keep-tabs: TAB reaches the text wherever a character may stand; every
// other control code is still dropped, and nothing else changes.
struct TabCase {
  const char* name;
  std::string dump;
  std::string dropped;  // the default
  std::string kept;     // with TABs kept
};

void PrintTo(const TabCase& c, std::ostream* out) { *out << c.name; }

class KeepingTabs : public ::testing::TestWithParam<TabCase> {};

TEST_P(KeepingTabs, OnlyTabChanges) {
  const TabCase& c = GetParam();
  TapeBuffer buffer{};
  // std::copy checks no bound, so a row's dump has to fit in the buffer. The bytes after it stay
  // zero, and only count tells the extraction where the data ends.
  std::copy(c.dump.begin(), c.dump.end(), buffer.begin());
  const auto count = static_cast<std::int32_t>(c.dump.size());
  // Detection picks the layout, so a row needs no column for it. Whatever is not Micro Ade is read
  // as CW Moser, so a row must begin with one of the two marks.
  const auto text = [&](ControlCodes controls) {
    return DetectTapeKind(buffer) == TapeKind::MicroAde
               ? MicroAdeText(buffer, count, LineEnding::CrLf, controls)
               : CWMoserText(buffer, count, LineEnding::CrLf, controls);
  };
  EXPECT_EQ(text(ControlCodes::DropAll), c.dropped);
  EXPECT_EQ(text(ControlCodes::KeepTab), c.kept);
}

// A TAB counts only where a character is read. In CWMoserTabAsLastCharacter, 89 without bit 7 is
// 09, so the TAB closes the line: kept it gives "A", TAB, CR LF, dropped just "A" and CR LF. TABs
// in skipped bytes or in an unfinished CW Moser line stay out under both settings.
INSTANTIATE_TEST_SUITE_P(
    Tabs, KeepingTabs,
    ::testing::Values(
        TabCase{"MicroAdeTabsAmongOtherControls",
                Bytes({0x0D, 0, 0, 'L', 0x09, 'A', 0x0A, 0x1F, 0x09, 0x0D, 0, 0, '@'}),
                "LA\r\n", "L\tA\t\r\n"},
        TabCase{"MicroAdeLineOfOnlyATab", Bytes({0x0D, 0, 0, 0x09, 0x0D, 0, 0, '@'}), "\r\n",
                "\t\r\n"},
        TabCase{"MicroAdeTabInSkippedBytesStaysOut", Bytes({0x0D, 0x09, 0x09, 'A', 0x0D, 0x09, 0x09}),
                "A\r\n", "A\r\n"},
        TabCase{"MicroAdeTabAfterAWordOfText",
                Bytes({0x0D, 0, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0x09, 'J', '@'}),
                "ABCDEFGHIJ\r\n", "ABCDEFGHI\tJ\r\n"},
        TabCase{"CWMoserTabInsideALine", Bytes({0x10, 0x00, 'A', 0x09, 0x0D, 0xC2, 0, 0}),
                "AB\r\n", "A\tB\r\n"},
        TabCase{"CWMoserTabAsLastCharacter", Bytes({0x10, 0x00, 'A', 0x89, 0, 0}), "A\r\n",
                "A\t\r\n"},
        TabCase{"CWMoserTabInAnUnfinishedLineIsLost", Bytes({0x10, 0x00, 'A', 0xC2, 0, 0, 0x09}),
                "AB\r\n", "AB\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TapeInfoLine, ReadsExactlyAsTheUserSeesIt) {
  struct Case {
    TapeKind kind;
    const char* name;
    std::int32_t size;
    const char* line;
  };
  // The wording depends on the kind: after "Tape file" the Micro Ade line has two spaces where the
  // other two have an equals sign between spaces. Size 65536 is in the table because it no longer
  // fits in 16 bits.
  const Case cases[] = {
      {TapeKind::MicroAde, "m.bin", 10, "Tape file  m.bin, Size =10 is a Micro Ade text file"},
      {TapeKind::CWMoser, "c.bin", 7, "Tape file = c.bin, Size =7 is a CW Moser text file"},
      {TapeKind::NotText, "x", 0, "Tape file = x, Size =0 not a text file"},
      {TapeKind::CWMoser, "big dump.kim", 65536,
       "Tape file = big dump.kim, Size =65536 is a CW Moser text file"},
  };
  for (const Case& c : cases) EXPECT_EQ(TapeInfoLine(c.kind, c.name, c.size), c.line);
}

// Slash, backslash and colon all count as delimiters, whichever system the test runs on, and the
// last of them decides: "dir/sub\mixed:last" gives "last". A path without a delimiter comes back
// whole, and one that ends in a delimiter gives an empty name.
TEST(NamePart, IsTheTextAfterTheLastDelimiter) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/kim/tapes/game.bin", "game.bin"},
      {"C:\\KIM\\TAPES\\GAME.BIN", "GAME.BIN"},
      {"A:GAME", "GAME"},
      {"dir/sub\\mixed:last", "last"},
      {"plain.bin", "plain.bin"},
      {"folder/", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(NamePart(path), name) << path;
}

TEST(ConversionState, InfoLineNamesTheFileWithoutItsFolder) {
  const TempFolder folder;
  ConversionState state;
  // The size in the expected line is that of the whole file, 6 bytes, with the two bytes of the
  // mark and the two skipped ones, not the length of the text "AB".
  state.OpenJuniorFile(folder.Write("tape one.bin", Bytes({0x10, 0x00, 'A', 0xC2, 0, 0})));
  ASSERT_EQ(state.LoadJuniorFile(), LoadOutcome::Loaded);
  EXPECT_EQ(state.TapeInfoLine(), "Tape file = tape one.bin, Size =6 is a CW Moser text file");
}

}  // namespace
}  // namespace vellmor
