// SPDX-License-Identifier: MIT
#include "replacing_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <utility>

#include "file_identity.h"
#include "io_failure.h"
#include "output_text_file.h"

namespace vellmor {
namespace {

// Where the names of temporary files start: unpredictable, so that no other
// program can take them ahead of us, yet drawn without std::random_device,
// whose set-up in the shared C++ library costs a short run more than the name
// is worth. A name that is taken anyway only costs another attempt.
std::uint64_t TemporaryNameSeed() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
    return seed;
  }
  timespec now{};
  (void)::clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

// Plain string work: the target is a path as given, and its folder is
// everything up to the last slash.
std::string FolderOf(const std::string& target) {
  const auto slash = target.rfind('/');
  return slash == std::string::npos ? "./" : target.substr(0, slash + 1);
}

// A fresh name beside the target: ".NAME.NUMBER".
std::string TemporaryNameBeside(const std::string& target) {
  static std::mt19937_64 random{TemporaryNameSeed()};
  const auto slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return FolderOf(target) + "." + name + "." + std::to_string(random() % 1000000000);
}

// Makes a file under a fresh, unused temporary name beside the target (by
// `make`, which returns 0 or its errno) and returns that name.
template <typename Make>
std::string UnusedNameBeside(const std::string& target, Make make) {
  for (int attempt = 0;; ++attempt) {
    std::string candidate = TemporaryNameBeside(target);
    const int error = make(candidate);
    if (error == 0) return candidate;
    if (error != EEXIST || attempt >= 100) ThrowIoFailure(error, FileAction::Create);
  }
}

OutputTextFile CreateTemporaryBeside(const std::string& target, LineEnding ending,
                                     std::string& temporaryPath) {
  OutputTextFile file;
  temporaryPath = UnusedNameBeside(target, [&](const std::string& candidate) {
    try {
      file = OutputTextFile::Create(candidate, OutputTextFile::CreateMode::Exclusive, ending);
    } catch (const IoFailure& failure) {
      return failure.errorNumber();
    }
    return 0;
  });
  return file;
}

}  // namespace

ReplacingOutput ReplacingOutput::Open(ConversionState& state, const std::string& target,
                                      LineEnding ending, NewFile newFile) {
  // Named first, so that a failure to look at it is reported for it.
  state.AsmFileName = target;
  return Open(state, target, ending, StatusOfPath(target), newFile);
}

ReplacingOutput ReplacingOutput::Open(ConversionState& state, const std::string& target,
                                      LineEnding ending, const PathStatus& status,
                                      NewFile newFile) {
  // Named first, so that a failure to create it is reported for it.
  state.AsmFileName = target;
  OutputTextFile file;
  ReplacingOutput output = OpenFile(target, ending, file, status, newFile);
  state.AttachAsmFile(std::move(file), target);
  return output;
}

ReplacingOutput ReplacingOutput::OpenFile(const std::string& target, LineEnding ending,
                                          OutputTextFile& file) {
  return OpenFile(target, ending, file, StatusOfPath(target), NewFile::NamedOnly);
}

ReplacingOutput ReplacingOutput::OpenFile(const std::string& target, LineEnding ending,
                                          OutputTextFile& file, const PathStatus& known,
                                          NewFile newFile) {
  std::string finalPath = target;
  std::optional<mode_t> keepMode;
  if (known) {
    const struct stat& status = *known;
    if (!S_ISREG(status.st_mode)) {
      file = OutputTextFile::Create(target, OutputTextFile::CreateMode::Replace, ending);
      return ReplacingOutput({}, {});
    }
    // Renaming over a file needs only the folder's permission; a file the
    // user may not write to stays as it is, as it would if written directly.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      ThrowIoFailure(errno, FileAction::Create);
    }
    // Through a symbolic link, the file it points to is the one replaced.
    std::error_code ignored;
    const std::filesystem::path resolved = std::filesystem::canonical(target, ignored);
    if (!resolved.empty()) finalPath = resolved.string();
    keepMode = status.st_mode & 07777;
  } else if (newFile == NewFile::UnnamedFirst) {
    try {
      file = OutputTextFile::CreateUnnamed(FolderOf(target), ending);
      return ReplacingOutput({}, std::move(finalPath), true);
    } catch (const IoFailure&) {
      // Not here: the named way, which also reports a folder that cannot be written.
    }
  }
  std::string temporaryPath;
  file = CreateTemporaryBeside(finalPath, ending, temporaryPath);
  ReplacingOutput output(std::move(temporaryPath), std::move(finalPath));
  if (keepMode) (void)::fchmod(file.descriptor(), *keepMode);
  return output;
}

ReplacingOutput::ReplacingOutput(ReplacingOutput&& other) noexcept
    : temporaryPath_(std::exchange(other.temporaryPath_, {})),
      finalPath_(std::move(other.finalPath_)),
      unnamed_(std::exchange(other.unnamed_, false)),
      written_(other.written_) {}

ReplacingOutput::~ReplacingOutput() {
  if (!temporaryPath_.empty()) (void)::unlink(temporaryPath_.c_str());
}

void ReplacingOutput::Complete(ConversionState& state) {
  state.ConvertLoadedDump();
  if (unnamed_) {
    if (NameUnnamed(state)) return;
    state.AttachAsmFile(CreateTemporaryBeside(finalPath_, state.AsmFile.lineEnding(), temporaryPath_),
                        state.AsmFileName);
    state.ConvertLoadedDump();
  }
  // Asked before the close, as the run's record of what it wrote needs it anyway.
  written_ = IdentityOfDescriptor(state.AsmFile.descriptor());
  state.CloseAsmFile();
  PutInPlace();
}

bool ReplacingOutput::NameUnnamed(ConversionState& state) {
  unnamed_ = false;
  const OutputTextFile& file = state.AsmFile;
  const int error = file.Link(finalPath_);
  if (error == EEXIST) {
    // A file took the name since it was looked at: replaced, as a rename
    // of a named temporary file would replace it.
    temporaryPath_ = UnusedNameBeside(finalPath_, [&](const std::string& candidate) {
      return file.Link(candidate);
    });
  } else if (error != 0) {
    return false;  // e.g. no /proc to name it through
  }
  written_ = IdentityOfDescriptor(file.descriptor());
  try {
    state.CloseAsmFile();
  } catch (const IoFailure&) {
    // A close that fails may have lost written data: the name goes again.
    const std::string& named = temporaryPath_.empty() ? finalPath_ : temporaryPath_;
    if (written_ && IdentityOfPath(named) == written_) (void)::unlink(named.c_str());
    temporaryPath_.clear();
    throw;
  }
  PutInPlace();
  return true;
}

void ReplacingOutput::PutInPlace() {
  if (temporaryPath_.empty()) return;
  if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
    ThrowIoFailure(errno, FileAction::Create);
  }
  temporaryPath_.clear();
}

}  // namespace vellmor
