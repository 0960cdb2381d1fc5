/*
 * Makes a temporary folder, fills it on request and turns what it holds into strings that can be
 * compared. The constructor sets the path once, and the other methods build on it without changing
 * it. Listing reads regular files byte for byte and gives anything else a marker. Failures while
 * making, writing or reading throw, whereas the cleanup ignores them, as a destructor must not
 * throw.
 */
#include "scratch_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vellmor::testing {
namespace fs = std::filesystem;

namespace {

// Looks at the entry itself, not at what a link points to, so a dangling link gets a marker too.
std::string Marker(const fs::directory_entry& entry) {
  const fs::file_status status = entry.symlink_status();
  switch (status.type()) {
    case fs::file_type::directory: return "<folder>";
    case fs::file_type::fifo: return "<fifo>";
    case fs::file_type::symlink: return "<symlink to " + fs::read_symlink(entry.path()).string() + ">";
    case fs::file_type::socket: return "<socket>";
    case fs::file_type::character: return "<character device>";
    case fs::file_type::block: return "<block device>";
    default: return "<other>";
  }
}

// Stream buffer iterators pass on every byte; formatted reading would skip white space. An empty
// file gives "".
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "vellmor-hostile-XXXXXX").string();
  // mkdtemp replaces the six X in place, hence the writable buffer.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
  // mkdtemp leaves the folder open to its owner alone; this widens it to 0755.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

ScratchFolder::~ScratchFolder() {
  // A test may have taken away write access; give it back so that the
  // removal works for an unprivileged user as well.
  std::error_code ignored;
  // The iterator enters a folder only on the next increment, after the body has restored access to
  // it.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links; without the second test, permissions would change on a link's
    // target outside this folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing brings out errors still hidden by buffering; a failed open is caught here as well.
  if (!out.flush()) throw std::runtime_error("cannot write " + (path_ / name).string());
}

std::string ScratchFolder::Read(const std::string& name) const { return ReadWhole(path_ / name); }

void ScratchFolder::MakeFolder(const std::string& name) const { fs::create_directories(path_ / name); }

FolderContents ScratchFolder::Contents() const {
  FolderContents contents;
  for (auto it = fs::recursive_directory_iterator(path_); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), path_).string();
    // Only regular files are opened: reading a pipe could block.
    contents[name] = it->symlink_status().type() == fs::file_type::regular
                         ? ReadWhole(it->path())
                         : Marker(*it);
  }
  return contents;
}

}  // namespace vellmor::testing
