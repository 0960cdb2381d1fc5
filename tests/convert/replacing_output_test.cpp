// SPDX-License-Identifier: MIT
// Replacing a text file: a conversion that fails half-way must leave the
// earlier file as it was and nothing of its own behind.
#include "replacing_output.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "io_failure.h"
#include "temp_folder.h"

namespace vellmor {

// The way a case runs, as its name says it.
void PrintTo(ReplacingOutput::NewFile newFile, std::ostream* out) {
  *out << (newFile == ReplacingOutput::NewFile::UnnamedFirst ? "UnnamedFirst" : "NamedOnly");
}

namespace {

using testing::Bytes;
using testing::FolderContents;
using testing::ReadFile;
using testing::TempFolder;

const std::string kOldText = "an older text\r\n";
// One long Micro Ade line: some 60 KiB of text, far past the file size limit below.
const std::string kLongDump = Bytes({0x0D, 0x00, 0x00}) + std::string(60000, 'A') + "@";
constexpr rlim_t kFileSizeLimit = 4096;

// Each case runs both ways a new file can be made: unnamed first (O_TMPFILE,
// named when complete) and the named temporary file it falls back to.
class Replacing : public ::testing::TestWithParam<ReplacingOutput::NewFile> {
 protected:
  void SetUp() override {
    folder.Write("long.bin", kLongDump);
    folder.Write("old.asm", kOldText);
    ASSERT_EQ(::chmod((folder / "old.asm").c_str(), 0640), 0);
    state.OpenJuniorFile(folder / "long.bin");
    ASSERT_EQ(state.LoadJuniorFile(), LoadOutcome::Loaded);
  }

  // Converts into `target` in a child process whose files may not grow past
  // kFileSizeLimit, as on a file system that fills up. The child's exit
  // status: 0 when it succeeded, else the error number it failed with.
  int ConvertWithFileSizeLimit(const std::string& target) {
    const pid_t child = ::fork();
    if (child == 0) {
      const rlimit limit{kFileSizeLimit, kFileSizeLimit};
      ::signal(SIGXFSZ, SIG_IGN);  // write() then fails with EFBIG instead of ending the process
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
      try {
        ReplacingOutput output = Open(target, LineEnding::CrLf);
        output.Complete(state);
      } catch (const IoFailure& failure) {
        ::_exit(failure.errorNumber());
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ReplacingOutput Open(const std::string& target, LineEnding ending) {
    return ReplacingOutput::Open(state, target, ending, GetParam());
  }

  TempFolder folder;
  ConversionState state;
};

INSTANTIATE_TEST_SUITE_P(BothWays, Replacing,
                         ::testing::Values(ReplacingOutput::NewFile::UnnamedFirst,
                                           ReplacingOutput::NewFile::NamedOnly),
                         [](const auto& info) {
                           return info.param == ReplacingOutput::NewFile::UnnamedFirst
                                      ? "UnnamedFirst"
                                      : "NamedOnly";
                         });

TEST_P(Replacing, FailureWhileWritingLeavesTheOldFileAndNoTemporaryFile) {
  const FolderContents before = folder.Contents();
  EXPECT_EQ(ConvertWithFileSizeLimit(folder / "old.asm"), EFBIG);
  EXPECT_EQ(folder.Contents(), before);
}

TEST_P(Replacing, FailureWhileWritingANewFileLeavesNothing) {
  const FolderContents before = folder.Contents();
  EXPECT_EQ(ConvertWithFileSizeLimit(folder / "new.asm"), EFBIG);
  EXPECT_EQ(folder.Contents(), before);
}

TEST_P(Replacing, CompleteTextTakesTheOldFilesPlaceAndPermissions) {
  ReplacingOutput output = Open(folder / "old.asm", LineEnding::CrLf);
  // Until it is complete, the old file is the one under the name.
  EXPECT_EQ(ReadFile(folder / "old.asm"), kOldText);
  EXPECT_EQ(state.AsmFileName, folder / "old.asm");
  output.Complete(state);
  EXPECT_EQ(ReadFile(folder / "old.asm"), std::string(60000, 'A') + "\r\n");
  struct stat status {};
  ASSERT_EQ(::stat((folder / "old.asm").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.Contents().size(), 2u);  // the dump and the text, nothing else
}

TEST_P(Replacing, ThroughASymbolicLinkTheFileItPointsToIsReplaced) {
  ASSERT_EQ(::symlink("old.asm", (folder / "link.asm").c_str()), 0);
  ReplacingOutput output = Open(folder / "link.asm", LineEnding::Lf);
  output.Complete(state);
  struct stat link {};
  ASSERT_EQ(::lstat((folder / "link.asm").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadFile(folder / "old.asm"), std::string(60000, 'A') + "\n");
}

TEST_P(Replacing, ADeviceIsWrittenDirectly) {
  ReplacingOutput output = Open("/dev/full", LineEnding::CrLf);
  try {
    output.Complete(state);
    FAIL() << "writing to /dev/full succeeded";
  } catch (const IoFailure& failure) {
    EXPECT_STREQ(failure.what(), "Disk full");
  }
}

TEST_P(Replacing, AbandonedBeforeCompletionLeavesTheOldFile) {
  {
    ReplacingOutput output = Open(folder / "old.asm", LineEnding::CrLf);
    state.ConvertLoadedDump();
  }
  state.Init();
  EXPECT_EQ(ReadFile(folder / "old.asm"), kOldText);
  EXPECT_EQ(folder.Contents().size(), 2u);
}

TEST_P(Replacing, ANewFileAppearsOnlyWhenCompleteWithTheUsualPermissions) {
  const FolderContents before = folder.Contents();
  ReplacingOutput output = Open(folder / "new.asm", LineEnding::CrLf);
  // Unnamed, the file in the making has no name at all; named, only a hidden temporary one.
  const FolderContents during = folder.Contents();
  EXPECT_EQ(during.count("new.asm"), 0u);
  EXPECT_EQ(during.size(),
            before.size() + (GetParam() == ReplacingOutput::NewFile::UnnamedFirst ? 0 : 1));
  output.Complete(state);
  EXPECT_EQ(ReadFile(folder / "new.asm"), std::string(60000, 'A') + "\r\n");
  EXPECT_EQ(folder.Contents().size(), before.size() + 1);
  struct stat status {};
  ASSERT_EQ(::stat((folder / "new.asm").c_str(), &status), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(output.Written(), IdentityOfPath(folder / "new.asm"));
}

TEST_P(Replacing, ANameTakenWhileTheTextIsWrittenIsReplacedWhole) {
  ReplacingOutput output = Open(folder / "new.asm", LineEnding::Lf);
  folder.Write("new.asm", kOldText);
  output.Complete(state);
  EXPECT_EQ(ReadFile(folder / "new.asm"), std::string(60000, 'A') + "\n");
  EXPECT_EQ(folder.Contents().size(), 3u);  // the dump, the old text and the new one
  EXPECT_EQ(output.Written(), IdentityOfPath(folder / "new.asm"));
}

TEST_P(Replacing, AbandonedNewFileLeavesNothing) {
  const FolderContents before = folder.Contents();
  {
    ReplacingOutput output = Open(folder / "new.asm", LineEnding::CrLf);
    state.ConvertLoadedDump();
  }
  state.Init();
  EXPECT_EQ(folder.Contents(), before);
}

}  // namespace
}  // namespace vellmor
