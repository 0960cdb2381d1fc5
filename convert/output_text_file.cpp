#include "output_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io_failure.h"

namespace vellmor {
namespace {

// A whole 64 KiB dump never yields much more text than this, so a
// conversion usually reaches the disk in a single write.
constexpr std::size_t kFlushThreshold = 64 * 1024;

}  // namespace

void StringLineSink::WriteLine(std::string_view line) {
  text_.append(line);
  text_.append(LineEndingBytes(ending_));
}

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

void OutputTextFile::WriteLine(std::string_view line) {
  // One allocation for the whole text instead of a dozen growing copies.
  if (pending_.capacity() < kFlushThreshold) pending_.reserve(kFlushThreshold + line.size() + 2);
  pending_.append(line);
  pending_.append(LineEndingBytes(ending_));
  if (pending_.size() >= kFlushThreshold) Flush();
}

void OutputTextFile::Flush() {
  std::size_t written = 0;
  while (written < pending_.size()) {
    const ssize_t put = ::write(fd_.get(), pending_.data() + written, pending_.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // What did not reach the file is gone; trying it again on every later
      // close would only report the same failure twice.
      pending_.clear();
      ThrowIoFailure(error, FileAction::Write);
    }
    written += static_cast<std::size_t>(put);
  }
  pending_.clear();
}

void OutputTextFile::Close() {
  if (!fd_.isOpen()) return;
  try {
    Flush();
  } catch (const IoFailure&) {
    (void)fd_.close();
    throw;
  }
  if (const int error = fd_.close(); error != 0) ThrowIoFailure(error, FileAction::Close);
}

}  // namespace vellmor
