// SPDX-License-Identifier: MIT
#include "file_identity.h"

#include <sys/stat.h>

namespace vellmor {

// Turns a path or an open descriptor into the device and inode pair that tells files apart, and
// gives nothing when the system call fails for whatever reason.
std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  return IdentityOf(StatusOfPath(path));
}

PathStatus StatusOfPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

std::optional<FileIdentity> IdentityOf(const PathStatus& status) {
  if (!status) return std::nullopt;
  return FileIdentity{status->st_dev, status->st_ino};
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  // Asks about the open file itself, so renaming its path meanwhile changes nothing.
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace vellmor
