// SPDX-License-Identifier: MIT
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io_failure.h"

namespace vellmor {

InputFile InputFile::Open(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer must not hang us before we
  // can see that it is not a regular file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Read);

  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) ThrowIoFailure(errno, FileAction::Read);
  if (S_ISDIR(status.st_mode)) throw IoFailure("Is a folder", EISDIR);
  if (!S_ISREG(status.st_mode)) throw IoFailure("Not a regular file", EINVAL);

  // O_NONBLOCK stays: a regular file, the only kind accepted, reads the same
  // with it, and clearing it would cost two system calls on every dump.
  return InputFile(std::move(fd));
}

InputFile InputFile::StandardInput() {
  UniqueFd fd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Read);
  return InputFile(std::move(fd));
}

std::size_t InputFile::ReadUpTo(std::uint8_t* destination, std::size_t capacity) {
  std::size_t total = 0;
  while (total < capacity) {
    const ssize_t got = ::read(fd_.get(), destination + total, capacity - total);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowIoFailure(errno, FileAction::Read);
    }
    total += static_cast<std::size_t>(got);
  }
  return total;
}

bool InputFile::HasMore() {
  std::uint8_t probe = 0;
  return ReadUpTo(&probe, 1) == 1;
}

void InputFile::Close() {
  if (const int error = fd_.close(); error != 0) ThrowIoFailure(error, FileAction::Close);
}

}  // namespace vellmor
