// SPDX-License-Identifier: MIT
#include "output_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io_failure.h"

namespace vellmor {

// Owns the descriptor a text is written to: the factories open or duplicate one and throw on
// failure, Write sends bytes as given without converting line ends, and Close reports late errors.
// A file from CreateUnnamed needs Link before Close, or its contents vanish.
OutputTextFile OutputTextFile::Create(const std::string& path, CreateMode mode,
                                      LineEnding ending) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY |
                    (mode == CreateMode::Exclusive ? O_EXCL : O_TRUNC);
  UniqueFd fd(::open(path.c_str(), flags, 0666));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Create);
  return OutputTextFile(std::move(fd), ending);
}

OutputTextFile OutputTextFile::CreateUnnamed(const std::string& folder, LineEnding ending) {
  UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Create);
  return OutputTextFile(std::move(fd), ending);
}

int OutputTextFile::Link(const std::string& path) const {
  // Through /proc, as linkat(AT_EMPTY_PATH) would need a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  // The /proc entry is itself a symbolic link, so it must be followed to reach the open file.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

OutputTextFile OutputTextFile::StandardOutput(LineEnding ending) {
  // A duplicate, so that closing this object leaves the process's own standard output open.
  UniqueFd fd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Write);
  return OutputTextFile(std::move(fd), ending);
}

void OutputTextFile::Write(std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(fd_.get(), text.data() + written, text.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      ThrowIoFailure(errno, FileAction::Write);
    }
    // A write may take only part: if 4 of 10 bytes went out, the next pass sends 6 from offset 4.
    written += static_cast<std::size_t>(put);
  }
}

void OutputTextFile::Close() {
  if (const int error = fd_.close(); error != 0) ThrowIoFailure(error, FileAction::Close);
}

}  // namespace vellmor
