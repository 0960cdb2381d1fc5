// SPDX-License-Identifier: MIT
#include "output_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io_failure.h"

namespace vellmor {

OutputTextFile OutputTextFile::Create(const std::string& path, CreateMode mode,
                                      LineEnding ending) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY |
                    (mode == CreateMode::Exclusive ? O_EXCL : O_TRUNC);
  UniqueFd fd(::open(path.c_str(), flags, 0666));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Create);
  return OutputTextFile(std::move(fd), ending);
}

OutputTextFile OutputTextFile::StandardOutput(LineEnding ending) {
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
    written += static_cast<std::size_t>(put);
  }
}

void OutputTextFile::Close() {
  if (const int error = fd_.close(); error != 0) ThrowIoFailure(error, FileAction::Close);
}

}  // namespace vellmor
