// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

namespace vellmor {

// What the program was doing when the system said no: the same errno reads
// differently for a dump we only read and a text file we create.
enum class FileAction { Read, Create, Write, Close };

// An I/O failure, carrying the short description the user reads.
class IoFailure : public std::runtime_error {
 public:
  IoFailure(const std::string& description, int errorNumber);

  [[nodiscard]] int errorNumber() const noexcept { return errorNumber_; }

 private:
  int errorNumber_;
};

// The one place where an errno becomes words ("Access denied", "Disk full", ...).
[[nodiscard]] std::string DescribeIoError(int errorNumber, FileAction action);

[[noreturn]] void ThrowIoFailure(int errorNumber, FileAction action);

}  // namespace vellmor
