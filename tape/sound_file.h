// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "record.h"
#include "unique_fd.h"

// libsndfile's handle, kept out of this header.
struct sf_private_tag;

namespace vellmor::tape {

// The reason SoundFile::Open gives for a file libsndfile does not know as
// sound: such a file is some other form of tape.
inline constexpr const char* kNotASoundFile = "Not a sound file";

// The lowest sample rate a recording is read at.
inline constexpr int kLowestSampleRate = 11025;

// A sound file in any format libsndfile reads, recognised by its content,
// read in blocks. Failures throw vellmor::IoFailure with a short reason
// ("Not a sound file", "Access denied", ...).
class SoundFile {
 public:
  // Only regular files: a FIFO or a device is refused, never waited on.
  [[nodiscard]] static SoundFile Open(const std::string& path);

  SoundFile(SoundFile&&) noexcept;
  SoundFile& operator=(SoundFile&&) noexcept;
  ~SoundFile();

  [[nodiscard]] int sampleRate() const noexcept { return sampleRate_; }
  [[nodiscard]] int channels() const noexcept { return channels_; }
  // As the file's header says; a damaged file may hold fewer.
  [[nodiscard]] std::int64_t frames() const noexcept { return frames_; }
  [[nodiscard]] double seconds() const noexcept;

  // Up to maxFrames mono samples of the channel (the mean of all channels
  // for Mix); an empty block at the end.
  void Read(Channel channel, std::size_t maxFrames, std::vector<float>& block);
  // Back to the first sample, to read another channel.
  void Rewind();
  // True once the end came before the header's frame count.
  [[nodiscard]] bool endedEarly() const noexcept { return endedEarly_; }

 private:
  struct Closer {
    void operator()(sf_private_tag* handle) const noexcept;
  };
  SoundFile(UniqueFd fd, std::unique_ptr<sf_private_tag, Closer> handle, int sampleRate,
            int channels, std::int64_t frames);

  UniqueFd fd_;
  std::unique_ptr<sf_private_tag, Closer> handle_;
  int sampleRate_ = 0;
  int channels_ = 0;
  std::int64_t frames_ = 0;
  std::int64_t framesRead_ = 0;
  bool endedEarly_ = false;
  std::vector<float> interleaved_;
};

// A 16-bit mono WAV, written as the encoder hands out its blocks.
class WavWriter {
 public:
  // Creates (or empties) the file; throws IoFailure.
  [[nodiscard]] static WavWriter Create(const std::string& path, int sampleRate);
  // Writes into an open, seekable descriptor the caller keeps (a temporary
  // file that is renamed into place once complete).
  [[nodiscard]] static WavWriter OnDescriptor(int fd, int sampleRate);

  WavWriter(WavWriter&&) noexcept;
  WavWriter& operator=(WavWriter&&) noexcept;
  ~WavWriter();

  void Write(const float* samples, std::size_t count);  // throws IoFailure
  // Completes the header; throws IoFailure. The handle is released either way.
  void Close();

 private:
  struct Closer {
    void operator()(sf_private_tag* handle) const noexcept;
  };
  WavWriter(UniqueFd fd, std::unique_ptr<sf_private_tag, Closer> handle);

  UniqueFd fd_;  // empty when the caller owns the descriptor
  std::unique_ptr<sf_private_tag, Closer> handle_;
};

// What decoding a recording gave.
struct RecordingReading {
  std::vector<Record> records;
  std::vector<Fault> faults;
  Channel channel = Channel::Mix;  // the channel the records come from
  bool cancelled = false;
  std::string file;      // the path as the user gave it
  double seconds = 0.0;  // how long the sound lasts, as read
};

// Reports progress (0 to 1); returning false cancels the decoding.
using DecodeProgress = std::function<bool(double fraction)>;

// Decodes a whole sound file. With `automatic`, the channels are mixed and,
// when the mix gives no record with a good checksum, each channel is tried
// alone and the one with the most good records is kept.
[[nodiscard]] RecordingReading DecodeSoundFile(const std::string& path, Channel channel,
                                               bool automatic = true,
                                               const DecodeProgress& progress = {});

}  // namespace vellmor::tape
