// SPDX-License-Identifier: MIT
#include "io_failure.h"

#include <cerrno>
#include <cstring>

namespace vellmor {

// Turns an errno into the short phrase the user reads and throws it with the number kept, so that
// a catcher can still branch on the code, as on EEXIST.
IoFailure::IoFailure(const std::string& description, int errorNumber)
    : std::runtime_error(description), errorNumber_(errorNumber) {}

std::string DescribeIoError(int errorNumber, FileAction action) {
  switch (errorNumber) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return "Access denied";
    case ENAMETOOLONG:
      return "Invalid filename";
    case ENOENT:
    case ENOTDIR:
      // Reading, the file itself is missing; creating, a folder on the way is.
      return action == FileAction::Read ? "File not found" : "Invalid filename";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case 0:
      // A failure whose reason was lost is still a failure, never "Success".
      return std::strerror(EIO);
    default:
      return std::strerror(errorNumber);
  }
}

void ThrowIoFailure(int errorNumber, FileAction action) {
  throw IoFailure(DescribeIoError(errorNumber, action), errorNumber);
}

}  // namespace vellmor
