#include "safe_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>

#include "io_failure.h"

namespace vellmor::cli {
namespace {

namespace fs = std::filesystem;

const char* const kRefusal = "Refusing to overwrite an input dump";

void RefuseIfProtected(std::optional<FileIdentity> identity, const ProtectedFiles& inputs) {
  if (inputs.Contains(identity)) throw IoFailure(kRefusal, EEXIST);
}

// Removes the temporary file unless the text made it to its place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) (void)::unlink(path_.c_str());
  }
  [[nodiscard]] const std::string& path() const { return path_; }
  void MoveTo(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) ThrowIoFailure(errno, FileAction::Create);
    path_.clear();
  }

 private:
  std::string path_;
};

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

// A fresh, unused name beside the target: ".NAME.XXXXXX". Plain string work:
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

void WriteToStandardOutput(ConversionState& state, LineEnding ending,
                           const ProtectedFiles& inputs) {
  RefuseIfProtected(IdentityOfDescriptor(STDOUT_FILENO), inputs);
  state.AttachAsmFile(OutputTextFile::StandardOutput(ending), "-");
  state.ConvertLoadedDump();
  state.CloseAsmFile();
}

void WriteDirectly(ConversionState& state, const std::string& target, LineEnding ending) {
  state.CreateAsmFile(target, OutputTextFile::CreateMode::Replace, ending);
  state.ConvertLoadedDump();
  state.CloseAsmFile();
}

void WriteAtomically(ConversionState& state, const std::string& target, LineEnding ending,
                     std::optional<mode_t> keepMode) {
  std::string temporaryPath;
  OutputTextFile file = CreateTemporaryBeside(target, ending, temporaryPath);
  TemporaryFile temporary(temporaryPath);
  if (keepMode) (void)::fchmod(file.descriptor(), *keepMode);
  state.AttachAsmFile(std::move(file), target);
  state.ConvertLoadedDump();
  state.CloseAsmFile();
  temporary.MoveTo(target);
}

// Bytes that are already complete, handed to a file the way a conversion
// writes its text: attached, written, closed.
void PutBytes(OutputTextFile file, std::string_view bytes) {
  file.Write(bytes);
  file.Close();
}

}  // namespace

void ProtectedFiles::Add(std::optional<FileIdentity> identity) {
  if (identity) identities_.push_back(*identity);
}

bool ProtectedFiles::Contains(std::optional<FileIdentity> identity) const {
  return identity &&
         std::find(identities_.begin(), identities_.end(), *identity) != identities_.end();
}

std::string DefaultOutputPath(const std::string& dumpPath,
                              const std::optional<std::string>& directory) {
  return OutputPathWithExtension(dumpPath, ".asm", directory);
}

std::string OutputPathWithExtension(const std::string& inputPath, const std::string& extension,
                                    const std::optional<std::string>& directory) {
  fs::path output(inputPath);
  output.replace_extension(extension);
  if (directory) output = fs::path(*directory) / output.filename();
  return output.string();
}

void WriteText(ConversionState& state, const std::string& target, LineEnding ending,
               const ProtectedFiles& inputs) {
  if (target == "-") {
    WriteToStandardOutput(state, ending, inputs);
    return;
  }
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    WriteAtomically(state, target, ending, std::nullopt);
    return;
  }
  RefuseIfProtected(FileIdentity{status.st_dev, status.st_ino}, inputs);
  if (!S_ISREG(status.st_mode)) {
    WriteDirectly(state, target, ending);
    return;
  }
  // Renaming over a file needs only the folder's permission; a file the user
  // may not write to stays as it is, as it would if written directly.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    ThrowIoFailure(errno, FileAction::Create);
  }
  // Through a symbolic link, the file it points to is the one replaced.
  std::error_code ignored;
  const fs::path resolved = fs::canonical(target, ignored);
  WriteAtomically(state, resolved.empty() ? target : resolved.string(), ending,
                  status.st_mode & 07777);
}

}  // namespace vellmor::cli

namespace vellmor::cli {

void WriteBytes(std::string_view bytes, const std::string& target, const ProtectedFiles& inputs) {
  if (target == "-") {
    RefuseIfProtected(IdentityOfDescriptor(STDOUT_FILENO), inputs);
    PutBytes(OutputTextFile::StandardOutput(LineEnding::CrLf), bytes);
    return;
  }
  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists) RefuseIfProtected(FileIdentity{status.st_dev, status.st_ino}, inputs);
  if (exists && !S_ISREG(status.st_mode)) {
    PutBytes(OutputTextFile::Create(target, OutputTextFile::CreateMode::Replace, LineEnding::CrLf),
             bytes);
    return;
  }
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    ThrowIoFailure(errno, FileAction::Create);
  }
  std::error_code ignored;
  const fs::path resolved = exists ? fs::canonical(target, ignored) : fs::path();
  const std::string finalTarget = resolved.empty() ? target : resolved.string();
  std::string temporaryPath;
  OutputTextFile file = CreateTemporaryBeside(finalTarget, LineEnding::CrLf, temporaryPath);
  TemporaryFile temporary(temporaryPath);
  if (exists) (void)::fchmod(file.descriptor(), status.st_mode & 07777);
  PutBytes(std::move(file), bytes);
  temporary.MoveTo(finalTarget);
}

}  // namespace vellmor::cli
