#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vellmor {

// A file on disk, however its path is spelled (links included).
struct FileIdentity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
  }
};

// Nothing when there is no such file.
[[nodiscard]] std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace vellmor
