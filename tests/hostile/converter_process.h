// SPDX-License-Identifier: MIT
#pragma once

#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellmor::testing {

using SyscallInfo = struct __ptrace_syscall_info;

// Sees a traced converter at the entry and the exit of each system call,
// while it is stopped there. Returning false lets it run on untraced.
using SyscallWatch = std::function<bool(pid_t, const SyscallInfo&)>;

enum class Privilege {
  AsCaller,
  // As user and group 65534, without supplementary groups, where the caller
  // is root: root passes every permission check, a user does not.
  Unprivileged,
};

struct ConverterCall {
  std::filesystem::path folder;  // the working folder
  std::vector<std::string> arguments;
  Privilege privilege = Privilege::AsCaller;
  SyscallWatch watch;  // when set, the run is traced until it returns false
  // Largest file the converter may write (RLIMIT_FSIZE), in bytes; writing
  // past it fails with EFBIG, as on a disk that fills up halfway.
  std::optional<rlim_t> fileSizeLimit;
  // Longest wait once the converter runs untraced; then it is killed.
  std::chrono::seconds bound = std::chrono::seconds(60);
};

struct ConverterRun {
  bool finished = false;  // false: still running at the bound, and killed
  int exitStatus = -1;    // -1 unless it exited normally
  int signal = 0;         // the signal that ended it, if any
  std::string standardOutput;
  std::string standardError;
};

// Runs build/bin/vellmor-convert with standard input from /dev/null.
[[nodiscard]] ConverterRun RunConverter(const ConverterCall& call);
[[nodiscard]] ConverterRun RunConverter(const std::filesystem::path& folder,
                                        std::vector<std::string> arguments);

// What a stopped, traced process holds.
[[nodiscard]] std::string DescriptorTarget(pid_t pid, int fd);
[[nodiscard]] std::string StringAt(pid_t pid, std::uint64_t address);
[[nodiscard]] int OpenDescriptorCount(pid_t pid);
[[nodiscard]] long ResidentKiB(pid_t pid);

}  // namespace vellmor::testing
