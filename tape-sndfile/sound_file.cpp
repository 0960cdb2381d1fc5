// SPDX-License-Identifier: MIT
#include "sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <utility>

#include "io_failure.h"
#include "sndfile_library.h"

namespace vellmor::tape {
namespace {

// libsndfile's messages are sentences ("Error : bad channel count."): the
// words, as a short reason.
std::string ShortReason(std::string reason, const char* otherwise) {
  // rfind() from position 0 matches only at the start, and 8 is that prefix's length. "Error : bad
  // channel count." ends up as "Bad channel count".
  if (reason.rfind("Error : ", 0) == 0) reason.erase(0, 8);
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n' || reason.back() == ' ')) {
    reason.pop_back();
  }
  // toupper() is undefined for negative values other than EOF, hence the inner cast.
  if (!reason.empty()) reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
  return reason.empty() ? otherwise : reason;
}

// libsndfile's complaint about a file it could not open, as a short reason.
[[noreturn]] void ThrowOpenFailure(SNDFILE* handle, int systemError) {
  // A failed open leaves no handle; asked with null, libsndfile gives the error of the last failed
  // open, so no other open may come in between.
  const int error = Sndfile().error(handle);
  switch (error) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      throw IoFailure(kNotASoundFile, EINVAL);
    case SF_ERR_MALFORMED_FILE:
      throw IoFailure("Damaged sound file", EINVAL);
    case SF_ERR_UNSUPPORTED_ENCODING:
      throw IoFailure("Unsupported sound encoding", EINVAL);
    case SF_ERR_SYSTEM:
      if (systemError != 0) ThrowIoFailure(systemError, FileAction::Read);
      // Without an errno to report, falls through to the library's own text for the error number.
      break;
    default:
      break;
  }
  throw IoFailure(ShortReason(Sndfile().errorNumber(error), kNotASoundFile), EINVAL);
}

UniqueFd OpenRegularFile(const std::string& path) {
  // Without blocking, so that a FIFO with no writer is refused, not waited on.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Read);
  struct stat status {};
  // Checks the descriptor already opened, not the path, so the file judged is the file later read
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &status) != 0) ThrowIoFailure(errno, FileAction::Read);
  if (!S_ISREG(status.st_mode)) throw IoFailure("Not a regular file", EINVAL);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  // Non-blocking mode served only the open; the other status flags are kept.
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

void SoundFile::Closer::operator()(sf_private_tag* handle) const noexcept {
  Sndfile().close(handle);
}

SoundFile::SoundFile(UniqueFd fd, std::unique_ptr<sf_private_tag, Closer> handle,
                     int sampleRate, int channels, std::int64_t frames)
    : fd_(std::move(fd)),
      handle_(std::move(handle)),
      sampleRate_(sampleRate),
      channels_(channels),
      frames_(frames) {}

SoundFile::SoundFile(SoundFile&&) noexcept = default;
SoundFile& SoundFile::operator=(SoundFile&&) noexcept = default;
// Members are destroyed in reverse order of declaration, so the handle is closed before the
// descriptor it reads from. Keep `fd_` declared before `handle_`.
SoundFile::~SoundFile() = default;

SoundFile SoundFile::Open(const std::string& path) {
  UniqueFd fd = OpenRegularFile(path);
  SF_INFO info{};
  // Successful calls need not reset errno, so an old value could pass for this open's error; it is
  // copied right after the call, before anything else can change it.
  errno = 0;
  // SF_FALSE leaves the descriptor to `fd`: closing the handle does not close it.
  SNDFILE* raw = Sndfile().openFd(fd.get(), SFM_READ, &info, SF_FALSE);
  const int systemError = errno;
  if (raw == nullptr) ThrowOpenFailure(nullptr, systemError);
  // Owned before the shape check, so that a throw from there still closes the handle.
  std::unique_ptr<sf_private_tag, Closer> handle(raw);
  CheckRecordingShape(info.samplerate, info.channels, info.frames);
  return SoundFile(std::move(fd), std::move(handle), info.samplerate, info.channels,
                   info.frames);
}

double SoundFile::seconds() const noexcept {
  return sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0.0;
}

// Replaces the contents of `block`; it stays empty when nothing more can be read. The interleaved
// buffer is a member, so its memory is reused from one block to the next.
void SoundFile::Read(Channel channel, std::size_t maxFrames, std::vector<float>& block) {
  block.clear();
  interleaved_.resize(maxFrames * static_cast<std::size_t>(channels_));
  const sf_count_t got =
      Sndfile().readfFloat(handle_.get(), interleaved_.data(),
                           static_cast<sf_count_t>(maxFrames));
  if (got <= 0) {
    // The header promised more frames than came: with 1000 promised and 900 read, the next empty
    // read marks the sound as ended early. A negative result counts as an end too, not as a
    // failure.
    if (framesRead_ < frames_) endedEarly_ = true;
    return;
  }
  framesRead_ += got;
  PickChannel(interleaved_.data(), static_cast<std::size_t>(got), channels_, channel, block);
}

void SoundFile::Rewind() {
  // The counters are reset only after the seek succeeded, so they still match the old position
  // when this throws.
  if (Sndfile().seek(handle_.get(), 0, SEEK_SET) < 0) {
    throw IoFailure("Cannot read the sound again", EIO);
  }
  framesRead_ = 0;
  endedEarly_ = false;
}

void WavWriter::Closer::operator()(sf_private_tag* handle) const noexcept {
  Sndfile().close(handle);
}

WavWriter::WavWriter(UniqueFd fd, std::unique_ptr<sf_private_tag, Closer> handle)
    : fd_(std::move(fd)), handle_(std::move(handle)) {}

WavWriter::WavWriter(WavWriter&&) noexcept = default;
WavWriter& WavWriter::operator=(WavWriter&&) noexcept = default;
WavWriter::~WavWriter() = default;

WavWriter WavWriter::Create(const std::string& path, int sampleRate) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Create);
  WavWriter writer = OnDescriptor(fd.get(), sampleRate);
  // OnDescriptor() returns a writer that owns no descriptor; handing it over only now means that
  // `fd` still closes it if OnDescriptor() throws.
  writer.fd_ = std::move(fd);
  return writer;
}

WavWriter WavWriter::OnDescriptor(int fd, int sampleRate) {
  // For writing, libsndfile takes rate, channels and format from here; for reading it fills them
  // in.
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  errno = 0;
  SNDFILE* raw = Sndfile().openFd(fd, SFM_WRITE, &info, SF_FALSE);
  const int systemError = errno;
  if (raw == nullptr) {
    if (systemError != 0) ThrowIoFailure(systemError, FileAction::Create);
    throw IoFailure(ShortReason(Sndfile().strerror(nullptr), "Cannot write the sound file"),
                    EINVAL);
  }
  std::unique_ptr<sf_private_tag, Closer> handle(raw);
  // Samples past full scale are clipped, not wrapped around.
  Sndfile().command(handle.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // The empty UniqueFd tells Close() that the descriptor is the caller's to close.
  return WavWriter(UniqueFd(), std::move(handle));
}

void WavWriter::Write(const float* samples, std::size_t count) {
  errno = 0;
  // The library counts frames, which equal samples here because the file is mono.
  const sf_count_t written =
      Sndfile().writefFloat(handle_.get(), samples, static_cast<sf_count_t>(count));
  if (written != static_cast<sf_count_t>(count)) {
    // A short write may leave errno at zero, so EIO stands in to give the failure a code.
    ThrowIoFailure(errno != 0 ? errno : EIO, FileAction::Write);
  }
}

void WavWriter::Close() {
  // Taking the handle out of the member first makes a second Close() return at once and leaves the
  // destructor nothing to close, even after a throw.
  std::unique_ptr<sf_private_tag, Closer> handle = std::move(handle_);
  if (!handle) return;
  errno = 0;
  // release() gives up ownership, so the handle is not closed twice. Closed directly, not through
  // Closer, which drops the result: a failure to complete the file shows only here.
  const int closeError = Sndfile().close(handle.release());
  const int systemError = errno;
  if (closeError != 0) ThrowIoFailure(systemError != 0 ? systemError : EIO, FileAction::Write);
  // Comes after the handle's close, which still writes the header through this descriptor.
  if (fd_.isOpen()) {
    const int error = fd_.close();
    if (error != 0) ThrowIoFailure(error, FileAction::Close);
  }
}

RecordingReading DecodeSoundFile(const std::string& path, Channel channel, bool automatic,
                                 const DecodeProgress& progress) {
  SoundFile file = SoundFile::Open(path);
  return DecodeSamples(file, path, channel, automatic, progress);
}

}  // namespace vellmor::tape
