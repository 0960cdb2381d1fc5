// SPDX-License-Identifier: MIT
#include "temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <stdexcept>

namespace vellmor::testing {
namespace {

namespace fs = std::filesystem;

// Gives tests a scratch folder that is created on construction and removed on destruction, with
// helpers to write, read and snapshot what is in it. Paths are formed by joining a name to path_,
// and reads go through ReadFile, which throws when a file cannot be opened. Contents walks the
// tree and uses Marker for whatever is not a regular file, so such entries are described without
// being opened.
std::string Marker(const fs::directory_entry& entry) {
  switch (entry.symlink_status().type()) {
    case fs::file_type::directory: return "<folder>";
    case fs::file_type::fifo: return "<fifo>";
    case fs::file_type::symlink: return "<symlink to " + fs::read_symlink(entry.path()).string() + ">";
    case fs::file_type::socket: return "<socket>";
    case fs::file_type::character: return "<character device>";
    case fs::file_type::block: return "<block device>";
    default: return "<other>";
  }
}

}  // namespace

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vellmor-test.XXXXXX";
  // mkdtemp fills in the X's in place, hence the writable buffer, and creates the folder with mode
  // 0700. The chmod after it lets other users in.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  ::chmod(pattern.c_str(), 0755);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // A destructor must not throw, so errors during clean-up are collected here and dropped.
  std::error_code ignored;
  // Tests may leave read-only folders behind; open them up before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are left out because permissions follows them and would change a folder outside this
    // one.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      // This happens before the iterator steps into the folder, so one without read permission can
      // still be entered.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
  const std::string path = *this / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TempFolder::Read(std::string_view name) const { return ReadFile(*this / name); }

void TempFolder::MakeFolder(std::string_view name) const {
  std::filesystem::create_directories(*this / name);
}

FolderContents TempFolder::Contents() const {
  FolderContents contents;
  for (auto it = fs::recursive_directory_iterator(path_); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), path_).string();
    // symlink_status looks at the entry itself, so a link to a file becomes a marker, not the
    // target's bytes.
    contents[name] = it->symlink_status().type() == fs::file_type::regular
                         ? ReadFile(it->path().string())
                         : Marker(*it);
  }
  return contents;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // In one piece: a recording of minutes read a character at a time takes
  // seconds under the sanitizers, and test discovery has a time limit.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) {
  // lstat does not follow links, so a dangling link counts as existing.
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  // push_back keeps zero bytes, which a C string would end at.
  for (const int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

}  // namespace vellmor::testing
