// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording_reading.h"
#include "sample_decoding.h"
#include "sample_source.h"
#include "unique_fd.h"

// libsndfile's handle, kept out of this header.
struct sf_private_tag;

namespace vellmor::tape {

// The reason SoundFile::Open gives for a file libsndfile does not know as
// sound: such a file is some other form of tape.
inline constexpr const char* kNotASoundFile = "Not a sound file";

// A sound file in any format libsndfile reads, recognised by its content,
// read in blocks. Failures throw vellmor::IoFailure with a short reason
// ("Not a sound file", "Access denied", ...).
class SoundFile final : public SampleSource {
 public:
  // Only regular files: a FIFO or a device is refused, never waited on.
  [[nodiscard]] static SoundFile Open(const std::string& path);

  SoundFile(SoundFile&&) noexcept;
  SoundFile& operator=(SoundFile&&) noexcept;
  ~SoundFile() override;

  [[nodiscard]] int sampleRate() const noexcept override { return sampleRate_; }
  [[nodiscard]] int channels() const noexcept override { return channels_; }
  [[nodiscard]] std::int64_t frames() const noexcept override { return frames_; }
  [[nodiscard]] double seconds() const noexcept;

  void Read(Channel channel, std::size_t maxFrames, std::vector<float>& block) override;
  void Rewind() override;  // throws IoFailure
  [[nodiscard]] bool endedEarly() const noexcept override { return endedEarly_; }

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

// Decodes a whole sound file as DecodeSamples() does, the records and
// faults naming `path`.
[[nodiscard]] RecordingReading DecodeSoundFile(const std::string& path, Channel channel,
                                               bool automatic = true,
                                               const DecodeProgress& progress = {});

}  // namespace vellmor::tape
