// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vellmor::testing {

// A program running beside the test, its output read as it comes, so that a
// test can wait for a line, act (play a sound, send Ctrl-C) and wait again.
// Every wait has a bound; a program still running at the end is killed.
class LiveProcess {
 public:
  // arguments[0] is the program's path; `environment` entries are added as
  // "NAME=VALUE".
  explicit LiveProcess(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment = {},
                       const std::string& workingFolder = {});
  ~LiveProcess();
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;

  // True once standard output (or error) holds `text`, false at the bound.
  bool AwaitOutput(const std::string& text, std::chrono::milliseconds bound);
  bool AwaitError(const std::string& text, std::chrono::milliseconds bound);
  // True when the condition held within the bound (checked every 20 ms,
  // output read meanwhile).
  template <typename Condition>
  bool Await(Condition condition, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
      Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      Pause();
    }
  }

  void Signal(int signal) const;
  // The exit status, or nothing when it did not exit normally within the
  // bound (it is killed then).
  std::optional<int> Wait(std::chrono::milliseconds bound);
  [[nodiscard]] bool running();

  [[nodiscard]] const std::string& output() const { return output_; }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  void Pump();
  static void Pause();

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string output_;
  std::string error_;
  std::optional<int> status_;
};

}  // namespace vellmor::testing
