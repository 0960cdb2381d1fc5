// SPDX-License-Identifier: MIT
// One converter call on 10,000 dumps: what a batch holds after 1,000 dumps
// it still holds after 10,000, no more open files and no more memory. The
// converter is traced and held as it opens dump 1,001 and dump 10,000, and
// its /proc entries are read while it stands still.

#include <sys/syscall.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter_process.h"
#include "temp_folder.h"

namespace vellmor::testing {
namespace {

using namespace std::string_literals;

constexpr int kDumps = 10000;
constexpr int kEarlySample = 1001;
// Allocator pages that happen to be touched late; far below what one
// buffer, line or file name kept per dump would add up to.
constexpr long kResidentSlackKiB = 1024;

std::string DumpName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "d%05d.bin", number);
  return name;
}

// Both kinds and, every seventh dump, one that is not text, so the failure
// path runs as often as the others.
std::string DumpBytes(int number) {
  const std::string digits = std::to_string(number);
  if (number % 7 == 0) return "\x00" "not a dump"s;
  if (number % 2 == 0) return "\x0D\x00\x00" "LDA #"s + digits + "\x0D\x00\x00" "RTS@"s;
  return "\x10\x00" "JMP "s + digits + "\xA0\x00\x00"s;
}

std::string TextOf(int number) {
  const std::string digits = std::to_string(number);
  return number % 2 == 0 ? "LDA #" + digits + "\r\nRTS\r\n" : "JMP " + digits + " \r\n";
}

// AddressSanitizer holds freed memory back for a while to catch late use;
// in a sanitizer build that would read as growth. For the converter only.
class NoQuarantineForChildren {
 public:
  NoQuarantineForChildren() {
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options != nullptr) saved_ = options;
    const std::string added = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    ::setenv("ASAN_OPTIONS", saved_ ? (*saved_ + ":" + added).c_str() : added.c_str(), 1);
  }
  NoQuarantineForChildren(const NoQuarantineForChildren&) = delete;
  NoQuarantineForChildren& operator=(const NoQuarantineForChildren&) = delete;
  ~NoQuarantineForChildren() {
    if (saved_) {
      ::setenv("ASAN_OPTIONS", saved_->c_str(), 1);
    } else {
      ::unsetenv("ASAN_OPTIONS");
    }
  }

 private:
  std::optional<std::string> saved_;
};

struct Sample {
  bool taken = false;
  int openDescriptors = 0;
  long residentKiB = 0;
};

TEST(Endurance, TenThousandDumpsInOneCallHoldNoMoreFilesOrMemory) {
  const TempFolder folder;
  std::vector<std::string> arguments = {"-q"};
  std::string expectedErrors;
  for (int number = 1; number <= kDumps; ++number) {
    folder.Write(DumpName(number), DumpBytes(number));
    arguments.push_back(DumpName(number));
    if (number % 7 == 0) expectedErrors += "vellmor-convert: " + DumpName(number) + ": Not a text file\n";
  }

  Sample early;
  Sample late;
  ConverterCall call;
  call.folder = folder.path();
  call.arguments = arguments;
  call.watch = [&](pid_t pid, const SyscallInfo& info) {
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_openat) return true;
    const std::string path = StringAt(pid, info.entry.args[1]);
    Sample* sample = path == DumpName(kEarlySample) ? &early
                     : path == DumpName(kDumps)     ? &late
                                                    : nullptr;
    // The converter's own open of the dump: one that is no text is opened
    // once more, by the sound-file library asking whether it is a recording,
    // while the converter still holds it.
    if (sample != nullptr && !sample->taken) {
      *sample = {true, OpenDescriptorCount(pid), ResidentKiB(pid)};
    }
    return !late.taken;
  };
  const NoQuarantineForChildren noQuarantine;
  const ConverterRun run = RunConverter(call);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, expectedErrors);
  ASSERT_TRUE(early.taken && late.taken) << "the converter never opened the sampled dumps";
  EXPECT_EQ(late.openDescriptors, early.openDescriptors);
  EXPECT_LE(late.residentKiB - early.residentKiB, kResidentSlackKiB)
      << "resident memory after " << kEarlySample - 1 << " dumps: " << early.residentKiB
      << " KiB, after " << kDumps - 1 << ": " << late.residentKiB << " KiB";
  for (int number : {1, 2, 7, 1000, 9999, 10000}) {
    const std::string text = DumpName(number).substr(0, 6) + ".asm";
    if (number % 7 == 0) {
      EXPECT_FALSE(std::filesystem::exists(folder / text)) << text;
    } else {
      EXPECT_EQ(folder.Read(text), TextOf(number)) << text;
    }
  }
  std::printf("open descriptors %d and %d, resident %ld KiB and %ld KiB\n", early.openDescriptors,
              late.openDescriptors, early.residentKiB, late.residentKiB);
}

}  // namespace
}  // namespace vellmor::testing
