// SPDX-License-Identifier: MIT
// Output that cannot be written: the converter names the reason, exits 1,
// leaves the dump as it was and claims no text file, not even a temporary one.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter_process.h"
#include "temp_folder.h"

namespace vellmor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kDump = "\x0D\x00\x0A" "LDA" "\x0D\x00\x14" "@"s;
const std::string kInfo = "Tape file  src.bin, Size =10 is a Micro Ade text file\n";

struct FailingOutput {
  std::string label;
  std::function<void(const TempFolder&)> make;  // beside the dump src.bin
  std::vector<std::string> arguments;
  Privilege privilege;
  std::string standardError;
};

std::function<void(const TempFolder&)> Folder(const std::string& name) {
  return [=](const TempFolder& folder) { folder.MakeFolder(name); };
}

// A folder the unprivileged user may enter and read, but not write.
std::function<void(const TempFolder&)> ReadOnlyFolder(const std::string& name) {
  return [=](const TempFolder& folder) {
    folder.MakeFolder(name);
    fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  };
}

std::string Refusal(const std::string& target) {
  return kInfo + "vellmor-convert: " + target + ": Refusing to overwrite an input dump\n";
}

std::vector<FailingOutput> Cases() {
  const auto nothing = [](const TempFolder&) {};
  return {
      {"FolderMissing", nothing, {"-o", "nowhere/src.asm", "src.bin"}, Privilege::AsCaller,
       kInfo + "vellmor-convert: nowhere/src.asm: Invalid filename\n"},
      // A --directory that cannot be made fails once, before any dump is read.
      {"DirectoryBlockedByAFile", [](const TempFolder& folder) { folder.Write("nowhere", "x"); },
       {"-d", "nowhere/texts", "src.bin"}, Privilege::AsCaller,
       "vellmor-convert: nowhere/texts: Invalid filename\n"},
      {"DirectoryInAnUnwritableFolder", ReadOnlyFolder("locked"), {"-d", "locked/texts", "src.bin"},
       Privilege::Unprivileged, "vellmor-convert: locked/texts: Access denied\n"},
      {"FolderNotWritable", ReadOnlyFolder("locked"), {"-d", "locked", "src.bin"},
       Privilege::Unprivileged, kInfo + "vellmor-convert: locked/src.asm: Access denied\n"},
      {"OutputNotWritableInItsFolder", ReadOnlyFolder("locked"), {"-o", "locked/x.asm", "src.bin"},
       Privilege::Unprivileged, kInfo + "vellmor-convert: locked/x.asm: Access denied\n"},
      {"DiskFull", nothing, {"-o", "/dev/full", "src.bin"}, Privilege::AsCaller,
       kInfo + "vellmor-convert: /dev/full: Disk full\n"},
      {"OutputIsAFolder", Folder("out.asm"), {"-o", "out.asm", "src.bin"}, Privilege::AsCaller,
       kInfo + "vellmor-convert: out.asm: Access denied\n"},
      {"DefaultOutputIsAFolder", Folder("src.asm"), {"src.bin"}, Privilege::AsCaller,
       kInfo + "vellmor-convert: src.asm: Access denied\n"},
      {"OutputIsTheDump", nothing, {"-o", "src.bin", "src.bin"}, Privilege::AsCaller,
       Refusal("src.bin")},
      {"OutputIsTheDumpSpelledOtherwise", Folder("sub"), {"-o", "./sub/../src.bin", "src.bin"},
       Privilege::AsCaller, Refusal("./sub/../src.bin")},
      {"OutputIsAHardLinkToTheDump",
       [](const TempFolder& folder) { fs::create_hard_link(folder / "src.bin", folder / "twin.bin"); },
       {"-o", "twin.bin", "src.bin"}, Privilege::AsCaller, Refusal("twin.bin")},
      {"OutputIsASymlinkToTheDump",
       [](const TempFolder& folder) { fs::create_symlink("src.bin", folder / "alias.bin"); },
       {"-o", "alias.bin", "src.bin"}, Privilege::AsCaller, Refusal("alias.bin")},
  };
}

class FailingOutputTest : public ::testing::TestWithParam<FailingOutput> {};

TEST_P(FailingOutputTest, NamesReasonAndKeepsEverything) {
  const FailingOutput& output = GetParam();
  const TempFolder folder;
  folder.Write("src.bin", kDump);
  output.make(folder);
  const FolderContents before = folder.Contents();

  ConverterCall call;
  call.folder = folder.path();
  call.arguments = output.arguments;
  call.privilege = output.privilege;
  const ConverterRun run = RunConverter(call);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, output.standardError);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(folder.Contents(), before);
}

// The case's label, wherever gtest shows the parameter (listings, failures).
void PrintTo(const FailingOutput& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Converter, FailingOutputTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.label; });

// The default name of a dump called *.asm is the dump itself.
TEST(FailingOutput, DumpNamedLikeItsTextIsNotOverwritten) {
  const TempFolder folder;
  folder.Write("prog.asm", kDump);
  const FolderContents before = folder.Contents();

  const ConverterRun run = RunConverter(folder.path(), {"prog.asm"});

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError,
            "Tape file  prog.asm, Size =10 is a Micro Ade text file\n"
            "vellmor-convert: prog.asm: Refusing to overwrite an input dump\n");
  EXPECT_EQ(folder.Contents(), before);
}

// In a batch, one dump's text may not land on another dump of the batch;
// the dump whose text it is gets converted from the other's bytes never.
TEST(FailingOutput, TextOfOneDumpDoesNotOverwriteAnotherDump) {
  const TempFolder folder;
  folder.Write("side.bin", kDump);
  folder.Write("side.asm", "\x10\x00" "AB\xC3\x00\x00"s);
  const FolderContents before = folder.Contents();

  const ConverterRun run = RunConverter(folder.path(), {"side.bin", "side.asm"});

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError,
            "Tape file  side.bin, Size =10 is a Micro Ade text file\n"
            "vellmor-convert: side.asm: Refusing to overwrite an input dump\n"
            "Tape file = side.asm, Size =7 is a CW Moser text file\n"
            "vellmor-convert: side.asm: Refusing to overwrite an input dump\n");
  EXPECT_EQ(folder.Contents(), before);
}

// A disk that fills up halfway through the text: the earlier text file is
// still there, whole, and the temporary file the new text went to is gone.
TEST(FailingOutput, EarlierTextSurvivesAWriteFailingHalfway) {
  const TempFolder folder;
  folder.Write("src.bin", "\x0D\x00\x00"s + std::string(65533, 'A'));
  folder.Write("src.asm", "earlier text\r\n");
  const FolderContents before = folder.Contents();

  ConverterCall call;
  call.folder = folder.path();
  call.arguments = {"src.bin"};
  call.fileSizeLimit = 4096;
  const ConverterRun run = RunConverter(call);

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError,
            "Tape file  src.bin, Size =65536 is a Micro Ade text file\n"
            "vellmor-convert: src.asm: File too large\n");
  EXPECT_EQ(folder.Contents(), before);
}

}  // namespace
}  // namespace vellmor::testing
