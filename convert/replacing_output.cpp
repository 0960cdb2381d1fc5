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

// A fresh, unused name beside the target: ".NAME.NUMBER". Plain string work:
// the target is a path as given, and its folder is everything up to the last
// slash.
OutputTextFile CreateTemporaryBeside(const std::string& target, LineEnding ending,
                                     std::string& temporaryPath) {
  static std::mt19937_64 random{TemporaryNameSeed()};
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0;; ++attempt) {
    const std::string candidate = folder + "." + name + "." + std::to_string(random() % 1000000000);
    try {
      OutputTextFile file =
          OutputTextFile::Create(candidate, OutputTextFile::CreateMode::Exclusive, ending);
      temporaryPath = candidate;
      return file;
    } catch (const IoFailure& failure) {
      if (failure.errorNumber() != EEXIST || attempt >= 100) throw;
    }
  }
}

}  // namespace

ReplacingOutput ReplacingOutput::Open(ConversionState& state, const std::string& target,
                                      LineEnding ending) {
  // Named first, so that a failure to create it is reported for it.
  state.AsmFileName = target;
  OutputTextFile file;
  ReplacingOutput output = OpenFile(target, ending, file);
  state.AttachAsmFile(std::move(file), target);
  return output;
}

ReplacingOutput ReplacingOutput::OpenFile(const std::string& target, LineEnding ending,
                                          OutputTextFile& file) {
  std::string finalPath = target;
  std::optional<mode_t> keepMode;
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) {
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
  }
  std::string temporaryPath;
  file = CreateTemporaryBeside(finalPath, ending, temporaryPath);
  ReplacingOutput output(std::move(temporaryPath), std::move(finalPath));
  if (keepMode) (void)::fchmod(file.descriptor(), *keepMode);
  return output;
}

ReplacingOutput::ReplacingOutput(ReplacingOutput&& other) noexcept
    : temporaryPath_(std::exchange(other.temporaryPath_, {})),
      finalPath_(std::move(other.finalPath_)) {}

ReplacingOutput::~ReplacingOutput() {
  if (!temporaryPath_.empty()) (void)::unlink(temporaryPath_.c_str());
}

void ReplacingOutput::Complete(ConversionState& state) {
  state.ConvertLoadedDump();
  state.CloseAsmFile();
  PutInPlace();
}

void ReplacingOutput::PutInPlace() {
  if (temporaryPath_.empty()) return;
  if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
    ThrowIoFailure(errno, FileAction::Create);
  }
  temporaryPath_.clear();
}

}  // namespace vellmor
