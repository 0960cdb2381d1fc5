// SPDX-License-Identifier: MIT
#include "capture_wav.h"

#include <cerrno>

#include "io_failure.h"
#include "sndfile_library.h"

namespace vellmor::audio {

// Writes 16-bit PCM frames through libsndfile into a file that a ReplacingOutput opened for the
// target. Create opens that output, then lays a sound handle over its descriptor; Write appends
// through the handle and counts the frames. Finish closes handle, file and output in that order.
// Write refuses once the handle is null, as after Finish or a move.
void CaptureWav::Closer::operator()(sf_private_tag* handle) const noexcept {
  (void)tape::Sndfile().close(handle);
}

CaptureWav CaptureWav::Create(const std::string& target, int sampleRate, int channels) {
  OutputTextFile file;
  ReplacingOutput output = ReplacingOutput::OpenFile(target, LineEnding::CrLf, file);
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const tape::SndfileFunctions& sndfile = tape::Sndfile();
  // Cleared so that an errno left by an earlier call is not taken for the cause.
  errno = 0;
  // SF_FALSE leaves the descriptor open when the handle closes, as file_ closes it.
  SNDFILE* raw = sndfile.openFd(file.descriptor(), SFM_WRITE, &info, SF_FALSE);
  const int systemError = errno;
  if (raw == nullptr) {
    if (systemError != 0) ThrowIoFailure(systemError, FileAction::Create);
    throw IoFailure("Cannot write the sound file", EINVAL);
  }
  std::unique_ptr<sf_private_tag, Closer> handle(raw);
  // Even a capture cut off by a crash leaves a file whose header holds all
  // but the last block.
  sndfile.command(raw, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return CaptureWav(target, std::move(file), std::move(output), std::move(handle));
}

CaptureWav::CaptureWav(std::string target, OutputTextFile file, ReplacingOutput output,
                       std::unique_ptr<sf_private_tag, Closer> handle)
    : target_(std::move(target)),
      file_(std::move(file)),
      output_(std::move(output)),
      handle_(std::move(handle)) {}

CaptureWav::CaptureWav(CaptureWav&&) noexcept = default;
// handle_, declared last, is destroyed first, while file_ still holds its descriptor.
CaptureWav::~CaptureWav() = default;

void CaptureWav::Write(const std::int16_t* interleaved, std::size_t frames) {
  if (!handle_) throw IoFailure("Cannot write the sound file", EBADF);
  errno = 0;
  const sf_count_t written =
      tape::Sndfile().writefShort(handle_.get(), interleaved, static_cast<sf_count_t>(frames));
  // A short write still counts: 600 of 1000 frames add 600 to frames_ before the throw.
  if (written > 0) frames_ += static_cast<std::uint64_t>(written);
  if (written != static_cast<sf_count_t>(frames)) {
    ThrowIoFailure(errno != 0 ? errno : EIO, FileAction::Write);
  }
}

void CaptureWav::Finish() {
  if (handle_) {
    // Released before closing, so that the destructor does not close it again after a failure.
    SNDFILE* raw = handle_.release();
    errno = 0;
    const int closed = tape::Sndfile().close(raw);
    const int systemError = errno;
    if (closed != 0) ThrowIoFailure(systemError != 0 ? systemError : EIO, FileAction::Close);
  }
  file_.Close();
  output_.PutInPlace();
}

}  // namespace vellmor::audio
