// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vellmor::testing {

// What a folder holds: every entry below it by relative path, a regular
// file as its bytes and anything else as a short marker ("<folder>",
// "<fifo>", "<symlink to TARGET>", ...). Comparing two of them shows any
// file that appeared, vanished or changed by a single byte.
using FolderContents = std::map<std::string, std::string>;

// A fresh folder under the system's temporary folder, removed with everything
// in it when the test is done. Readable by every user, so that steps run as an
// unprivileged user can reach the files a test puts there.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string operator/(std::string_view name) const;

  // Writes `bytes` to the file `name` in this folder and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  [[nodiscard]] std::string Read(std::string_view name) const;
  void MakeFolder(std::string_view name) const;
  [[nodiscard]] FolderContents Contents() const;

 private:
  std::string path_;
};

[[nodiscard]] std::string ReadFile(const std::string& path);
[[nodiscard]] bool Exists(const std::string& path);

// Bytes from a list of small numbers: Bytes({0x0D, 0x00, 'A'}).
[[nodiscard]] std::string Bytes(std::initializer_list<int> values);

}  // namespace vellmor::testing
