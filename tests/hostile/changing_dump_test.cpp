// SPDX-License-Identifier: MIT
// A dump that changes while the converter reads it. The converter is traced
// and held at its read of the dump; the file changes in place right there,
// and the converter goes on. So the race is the same on every run.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter_process.h"
#include "temp_folder.h"

namespace vellmor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

enum class Moment { BeforeFirstRead, AfterFirstRead };

struct ChangingDump {
  std::string label;
  std::string atStart;  // the dump when the converter starts
  Moment moment;
  std::string changed;  // what the same file holds from that moment on
  int exitStatus;
  std::string standardError;
  FolderContents written;
};

// Rewrites the file through its own inode, as a program appending to it or
// cutting it short would.
void Rewrite(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  ::close(fd);
}

const std::string kTwoLines = "\x0D\x00\x00" "ONE" "\x0D\x00\x00" "TWO" "@"s;

std::vector<ChangingDump> Cases() {
  const std::string full = "\x0D\x00\x00"s + std::string(65533, 'A');
  return {
      {"GrowsAfterFirstRead", "\x0D\x00\x00" "ONE" "\x0D\x00\x00"s, Moment::AfterFirstRead,
       kTwoLines, 0, "Tape file  dump.bin, Size =13 is a Micro Ade text file\n",
       {{"dump.asm", "ONE\r\nTWO\r\n"}}},
      {"GrowsPast65536AfterFirstRead", full, Moment::AfterFirstRead, full + "A", 1,
       "vellmor-convert: dump.bin: Larger than 65536 bytes\n", {}},
      {"ShrinksBeforeFirstRead", kTwoLines, Moment::BeforeFirstRead, "\x0D\x00\x00" "ON"s, 0,
       "Tape file  dump.bin, Size =5 is a Micro Ade text file\n", {{"dump.asm", "ON\r\n"}}},
      // Cut short, a CW Moser dump loses the line that no longer ends.
      {"ShrinksIntoCWMoserLine", "\x10\x00" "A\xC2\x00\x00" "C\xC4"s, Moment::BeforeFirstRead,
       "\x10\x00" "A\xC2\x00\x00" "C"s, 0,
       "Tape file = dump.bin, Size =7 is a CW Moser text file\n", {{"dump.asm", "AB\r\n"}}},
      {"EmptiedBeforeFirstRead", kTwoLines, Moment::BeforeFirstRead, "", 1,
       "Tape file = dump.bin, Size =0 not a text file\n"
       "vellmor-convert: dump.bin: Not a text file\n",
       {}},
  };
}

class ChangingDumpTest : public ::testing::TestWithParam<ChangingDump> {};

TEST_P(ChangingDumpTest, ConvertsWhatItRead) {
  const ChangingDump& dump = GetParam();
  const TempFolder folder;
  folder.Write("dump.bin", dump.atStart);
  FolderContents expected = folder.Contents();
  expected["dump.bin"] = dump.changed;
  expected.insert(dump.written.begin(), dump.written.end());
  const std::string dumpPath = fs::canonical(folder / "dump.bin").string();

  bool readingDump = false;
  bool changed = false;
  ConverterCall call;
  call.folder = folder.path();
  call.arguments = {"dump.bin"};
  call.watch = [&](pid_t pid, const SyscallInfo& info) {
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_read) {
      readingDump = DescriptorTarget(pid, static_cast<int>(info.entry.args[0])) == dumpPath;
      if (readingDump && dump.moment == Moment::BeforeFirstRead) changed = true;
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && readingDump) {
      changed = true;
    }
    if (changed) Rewrite(dumpPath, dump.changed);
    return !changed;
  };
  const ConverterRun run = RunConverter(call);

  ASSERT_TRUE(changed) << "the converter never read the dump";
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, dump.exitStatus);
  EXPECT_EQ(run.standardError, dump.standardError);
  EXPECT_EQ(folder.Contents(), expected);
}

// The case's label, wherever gtest shows the parameter (listings, failures).
void PrintTo(const ChangingDump& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Converter, ChangingDumpTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace vellmor::testing
