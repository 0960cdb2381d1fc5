// SPDX-License-Identifier: MIT
// Loading, the kind flags, Init and the output file's life: what one dump
// leaves behind must never change what the next one gives.
#include "conversion_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "io_failure.h"
#include "temp_folder.h"

namespace vellmor {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempFolder;

const std::string kMicroAdeDump = Bytes({0x0D, 0x00, 0x0A, 'L', 'D', 'A', 0x0D, 0x00, 0x14, '@'});

class Loading : public ::testing::Test {
 protected:
  // Goes through the same state every time, so a test that calls it twice would see whatever the
  // first dump left behind. Init comes first because it resets the kind flags and closes what is
  // still open for output.
  LoadOutcome Load(std::string_view name, std::string_view bytes) {
    state.Init();
    state.OpenJuniorFile(folder.Write(name, bytes));
    return state.LoadJuniorFile();
  }
  // The file is closed before it is read back, so the result is the complete text. It uses one
  // name throughout, and a second call replaces the text of the first.
  std::string Convert() {
    state.CreateAsmFile(folder / "out.asm");
    state.ConvertLoadedDump();
    state.CloseAsmFile();
    return ReadFile(folder / "out.asm");
  }
  // With BufferCount as the index it checks that nothing lies behind the loaded bytes; with 0 it
  // checks that the whole buffer was cleared.
  bool BufferIsZeroFrom(std::int32_t index) const {
    return std::all_of(state.JuniorBuffer.begin() + index, state.JuniorBuffer.end(),
                       [](std::uint8_t b) { return b == 0; });
  }

  // Members are destroyed in reverse order, so state, which may still hold a file open, goes
  // before the folder that file lies in.
  TempFolder folder;
  ConversionState state;
};

// An empty file counts as loaded, not as a failure. With no first byte to judge by, the flags have
// to come out false even though the dump before it had set one.
TEST_F(Loading, EmptyFileAfterAMicroAdeDumpIsNotText) {
  ASSERT_EQ(Load("m.bin", kMicroAdeDump), LoadOutcome::Loaded);
  ASSERT_TRUE(state.IsMicroAde);
  ASSERT_EQ(Load("empty.bin", ""), LoadOutcome::Loaded);
  EXPECT_FALSE(state.IsMicroAde);
  EXPECT_FALSE(state.IsCWMoser);
  EXPECT_EQ(state.BufferCount, 0);
  EXPECT_EQ(state.TapeInfoLine(), "Tape file = empty.bin, Size =0 not a text file");
  EXPECT_TRUE(BufferIsZeroFrom(0));
}

// The first byte alone decides the kind, so a dump of that single byte already counts as text.
TEST_F(Loading, OneByte0x10IsCWMoserWhateverCameBefore) {
  ASSERT_EQ(Load("long.bin", Bytes({0x10, 0x05, 'A', 'B', 'C'})), LoadOutcome::Loaded);
  ASSERT_EQ(Load("one.bin", Bytes({0x10})), LoadOutcome::Loaded);
  EXPECT_TRUE(state.IsCWMoser);
  EXPECT_EQ(state.TapeInfoLine(), "Tape file = one.bin, Size =1 is a CW Moser text file");
}

// The short dump has no '@' to end its text, so the conversion has to stop at BufferCount. Had the
// earlier bytes stayed behind it, index 6 onwards would hold "TEXT" and the line would read
// "NEWTEXT".
TEST_F(Loading, MicroAdeWithoutAtNeverReadsAnEarlierDumpsText) {
  ASSERT_EQ(Load("long.bin", Bytes({0x0D, 0, 0, 'O', 'L', 'D', 'T', 'E', 'X', 'T', 0x0D, 0, 0,
                                    'M', 'O', 'R', 'E', '@'})),
            LoadOutcome::Loaded);
  ASSERT_EQ(Load("short.bin", Bytes({0x0D, 0, 0, 'N', 'E', 'W'})), LoadOutcome::Loaded);
  EXPECT_EQ(Convert(), "NEW\r\n");
  EXPECT_TRUE(BufferIsZeroFrom(state.BufferCount));
}

// A full buffer gives a count of 65536, one more than 16 bits can hold. The text is 3 characters
// shorter than the dump because the 0x0D and the two bytes after it are not part of the line.
TEST_F(Loading, LargestDumpLoadsAndOneByteMoreIsRefused) {
  std::string largest(kJuniorBufferSize, 'A');
  largest[0] = 0x0D;
  ASSERT_EQ(Load("largest.bin", largest), LoadOutcome::Loaded);
  EXPECT_EQ(state.BufferCount, 65536);
  EXPECT_TRUE(state.IsMicroAde);
  EXPECT_EQ(Convert(), std::string(kJuniorBufferSize - 3, 'A') + "\r\n");

  // A refused dump leaves the state as empty as if nothing had been loaded, instead of keeping the
  // largest dump or part of the new one.
  EXPECT_EQ(Load("too-large.bin", largest + "A"), LoadOutcome::TooLarge);
  EXPECT_EQ(state.BufferCount, 0);
  EXPECT_FALSE(state.IsMicroAde);
  EXPECT_FALSE(state.IsCWMoser);
  EXPECT_FALSE(state.JuniorFileIsOpen);
  EXPECT_TRUE(BufferIsZeroFrom(0));
}

// Bytes from elsewhere (a tape's image) load exactly as a file of them.
TEST_F(Loading, BytesLoadLikeAFileOfThem) {
  // A hundred bytes first, so that bytes 10 to 99 would show up if the shorter load didn't clear
  // them.
  ASSERT_EQ(Load("long.bin", std::string(100, 'Z')), LoadOutcome::Loaded);
  ASSERT_EQ(state.LoadJuniorBytes("tapes/p.ptp", "[$2000-$2009]", kMicroAdeDump),
            LoadOutcome::Loaded);
  EXPECT_EQ(state.BufferCount, 10);
  EXPECT_TRUE(state.IsMicroAde);
  EXPECT_TRUE(BufferIsZeroFrom(10));
  // The folder is dropped from the name, and the origin passed in follows it.
  EXPECT_EQ(state.TapeInfoLine(), "Tape file  p.ptp [$2000-$2009], Size =10 is a Micro Ade text file");
  EXPECT_EQ(Convert(), "LDA\r\n");

  // A dump opened after it has no origin.
  ASSERT_EQ(Load("m.bin", kMicroAdeDump), LoadOutcome::Loaded);
  EXPECT_EQ(state.TapeInfoLine(), "Tape file  m.bin, Size =10 is a Micro Ade text file");

  std::string tooLarge(kJuniorBufferSize + 1, 'A');
  tooLarge[0] = 0x0D;
  EXPECT_EQ(state.LoadJuniorBytes("big.ptp", "", tooLarge), LoadOutcome::TooLarge);
  EXPECT_EQ(state.BufferCount, 0);
  EXPECT_FALSE(state.IsMicroAde);
  EXPECT_TRUE(BufferIsZeroFrom(0));
}

// Two steps empty the state: Init resets the kind, and the load that follows clears the bytes and
// their count, even with no file open.
TEST_F(Loading, NothingOpenLeavesIdleAndEmpty) {
  ASSERT_EQ(Load("m.bin", kMicroAdeDump), LoadOutcome::Loaded);
  state.Init();
  // Init forgets the kind but not the bytes.
  EXPECT_FALSE(state.IsMicroAde);
  EXPECT_EQ(state.BufferCount, 10);
  EXPECT_EQ(state.JuniorBuffer[3], 'L');

  // A cancelled or failed open still loads: nothing.
  EXPECT_EQ(state.LoadJuniorFile(), LoadOutcome::NothingOpen);
  EXPECT_EQ(state.BufferCount, 0);
  EXPECT_FALSE(state.IsMicroAde);
  EXPECT_TRUE(BufferIsZeroFrom(0));
}

// The name is set although the open fails, so a caller can still say which file it was.
TEST_F(Loading, OpenFailureKeepsTheNameAndLeavesNothingOpen) {
  const std::string missing = folder / "missing.bin";
  try {
    state.OpenJuniorFile(missing);
    FAIL() << "opened a missing file";
  } catch (const IoFailure& failure) {
    EXPECT_STREQ(failure.what(), "File not found");
  }
  EXPECT_EQ(state.JuniorFileName, missing);
  EXPECT_FALSE(state.JuniorFileIsOpen);
}

// /dev/zero has no end and /dev/null would pass for an empty dump, so devices are turned down when
// opened. ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining paths.
TEST_F(Loading, OnlyRegularFilesAreDumps) {
  const std::pair<std::string, const char*> cases[] = {
      {folder.path(), "Is a folder"},
      {"/dev/zero", "Not a regular file"},
      {"/dev/null", "Not a regular file"},
  };
  for (const auto& [path, description] : cases) {
    try {
      state.OpenJuniorFile(path);
      ADD_FAILURE() << "opened " << path;
    } catch (const IoFailure& failure) {
      EXPECT_STREQ(failure.what(), description) << path;
    }
    EXPECT_FALSE(state.JuniorFileIsOpen) << path;
  }
}

// Converting must leave the buffer and the kind flag as they were, or the second text would
// differ.
TEST_F(Loading, ConvertingTwiceWritesTheSameLines) {
  ASSERT_EQ(Load("m.bin", kMicroAdeDump), LoadOutcome::Loaded);
  const std::string first = Convert();
  EXPECT_EQ(Convert(), first);
  EXPECT_TRUE(state.IsMicroAde);
  EXPECT_EQ(first, "LDA\r\n");
}

// The old file is far longer than the 5 bytes that replace it, so anything left of it would show.
TEST_F(Loading, ExistingTextFileIsReplaced) {
  folder.Write("out.asm", std::string(1000, 'x'));
  ASSERT_EQ(Load("m.bin", kMicroAdeDump), LoadOutcome::Loaded);
  EXPECT_EQ(Convert(), "LDA\r\n");
}

// A fresh state for each path keeps one failure from hiding the next. The 300 letters exceed the
// 255 bytes Linux file systems usually allow in a name.
TEST(OutputFailures, CreatingReportsTheReason) {
  const TempFolder folder;
  const std::pair<std::string, const char*> cases[] = {
      {folder / "no-such-folder/out.asm", "Invalid filename"},
      {folder.Write("plain-file", "") + "/out.asm", "Invalid filename"},
      {folder / std::string(300, 'n'), "Invalid filename"},
      {folder.path(), "Access denied"},
      {"/sys/vellmor-test.asm", "Access denied"},  // refused even to root
  };
  for (const auto& [path, description] : cases) {
    ConversionState state;
    try {
      state.CreateAsmFile(path);
      ADD_FAILURE() << "created " << path;
    } catch (const IoFailure& failure) {
      EXPECT_STREQ(failure.what(), description) << path;
    }
    EXPECT_FALSE(state.AsmFileIsOpen) << path;
    EXPECT_EQ(state.AsmFileName, path);
  }
}

// /dev/full can be opened, but writing to it fails for want of space, so the error comes from
// Write and not from CreateAsmFile.
TEST(OutputFailures, WriteFailureIsReportedOnceAndInitClosesTheFile) {
  ConversionState state;
  state.CreateAsmFile("/dev/full");
  try {
    state.AsmFile.Write("LDA\r\n");
    FAIL() << "/dev/full accepted the text";
  } catch (const IoFailure& failure) {
    EXPECT_STREQ(failure.what(), "Disk full");
  }
  // The failed file stays open until the next Init, which closes it quietly.
  EXPECT_TRUE(state.AsmFileIsOpen);
  EXPECT_TRUE(state.AsmFile.IsOpen());
  EXPECT_NO_THROW(state.Init());
  EXPECT_FALSE(state.AsmFileIsOpen);
  EXPECT_FALSE(state.AsmFile.IsOpen());
}

// There is no Init in between: CreateAsmFile itself has to let go of the failed file and then mark
// the new one as open.
TEST(OutputFailures, NewTextFileAfterAFailedOneIsTheOneMarkedOpen) {
  const TempFolder folder;
  ConversionState state;
  state.CreateAsmFile("/dev/full");
  EXPECT_THROW(state.AsmFile.Write("X\r\n"), IoFailure);
  state.CreateAsmFile(folder / "next.asm");
  state.AsmFile.Write("Y\r\n");
  state.CloseAsmFile();
  EXPECT_FALSE(state.AsmFileIsOpen);
  EXPECT_EQ(ReadFile(folder / "next.asm"), "Y\r\n");
}

// A Micro Ade line starts with 0x0D and two more bytes, so two such starts in a row make an empty
// line. With no '@', the size ends the last line.
TEST(LineEndings, LfModeEndsEveryLineWithLfOnly) {
  TapeBuffer buffer{};
  const std::string microAde = Bytes({0x0D, 0, 0, 'A', 0x0D, 0, 0, 0x0D, 0, 0, 'B'});
  std::copy(microAde.begin(), microAde.end(), buffer.begin());
  EXPECT_EQ(MicroAdeText(buffer, static_cast<std::int32_t>(microAde.size()), LineEnding::Lf),
            "A\n\nB\n");

  // The high bit marks a line's last character: 0xC2 is 'B' with that bit set, and 0x80 alone ends
  // an empty line. These 9 bytes overwrite part of the 11 before them, and the size keeps the rest
  // out.
  const std::string cwMoser = Bytes({0x10, 0x00, 'A', 0xC2, 0, 0, 0x80, 0, 0});
  std::copy(cwMoser.begin(), cwMoser.end(), buffer.begin());
  EXPECT_EQ(CWMoserText(buffer, static_cast<std::int32_t>(cwMoser.size()), LineEnding::Lf),
            "AB\n\n");
}

}  // namespace
}  // namespace vellmor
