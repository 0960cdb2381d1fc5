// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frame_store.h"
#include "output_text_file.h"
#include "replacing_output.h"

// libsndfile's handle, kept out of this header.
struct sf_private_tag;

namespace vellmor::audio {

// A capture written to disk as it comes in, never held in memory: a 16-bit
// WAV made beside its target through the replacing output and put in place
// by Finish, so that an earlier file of that name survives a capture that
// could not be saved. The header is brought up to date with every block,
// and Finish completes it however the capture ended (stopped, cancelled,
// a device gone, a write that failed): what was recorded stays playable.
class CaptureWav : public FrameStore {
 public:
  // Throws IoFailure, described as a failure to create `target`.
  [[nodiscard]] static CaptureWav Create(const std::string& target, int sampleRate, int channels);

  CaptureWav(CaptureWav&&) noexcept;
  CaptureWav& operator=(CaptureWav&&) = delete;
  ~CaptureWav() override;  // without Finish, nothing reaches the target

  // Interleaved 16-bit frames, written as they are. Throws IoFailure.
  void Write(const std::int16_t* interleaved, std::size_t frames) override;
  // Completes the header and puts the file in place. Throws IoFailure; the
  // target is then as it was.
  void Finish();

  [[nodiscard]] std::uint64_t frames() const noexcept { return frames_; }
  [[nodiscard]] const std::string& target() const noexcept { return target_; }

 private:
  struct Closer {
    void operator()(sf_private_tag* handle) const noexcept;
  };
  CaptureWav(std::string target, OutputTextFile file, ReplacingOutput output,
             std::unique_ptr<sf_private_tag, Closer> handle);

  std::string target_;
  OutputTextFile file_;
  ReplacingOutput output_;
  std::unique_ptr<sf_private_tag, Closer> handle_;
  std::uint64_t frames_ = 0;
};

}  // namespace vellmor::audio
