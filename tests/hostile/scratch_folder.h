#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace vellmor::testing {

// What a folder holds: every entry below it by relative path, a regular
// file as its bytes and anything else as a short marker ("<folder>",
// "<fifo>", "<symlink to TARGET>", ...). Comparing two of them shows any
// file that appeared, vanished or changed by a single byte.
using FolderContents = std::map<std::string, std::string>;

// A fresh folder under the system's temporary folder, removed with all it
// holds when dropped. It can be entered by any user, so a step that runs
// unprivileged reaches the files made for it.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

  void Write(const std::string& name, const std::string& bytes) const;
  [[nodiscard]] std::string Read(const std::string& name) const;
  void MakeFolder(const std::string& name) const;
  [[nodiscard]] FolderContents Contents() const;

 private:
  std::filesystem::path path_;
};

}  // namespace vellmor::testing
