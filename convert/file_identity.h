// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace vellmor {

// A file on disk, however its path is spelled (links included): what must
// be compared before writing, so that no dump is ever written over.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
  }
};

// Nothing when there is no such file.
[[nodiscard]] std::optional<FileIdentity> IdentityOfPath(const std::string& path);
[[nodiscard]] std::optional<FileIdentity> IdentityOfDescriptor(int fd);

// What stat() says of `path`, for a caller that needs more than the identity
// and would otherwise ask twice; nothing when there is no such file.
using PathStatus = std::optional<struct stat>;
[[nodiscard]] PathStatus StatusOfPath(const std::string& path);
[[nodiscard]] std::optional<FileIdentity> IdentityOf(const PathStatus& status);

}  // namespace vellmor
