// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellmor::tape {

// How a WAV stores one sample.
enum class WavEncoding { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

// Where a RIFF or RF64 WAVE file keeps its samples and how, as far as the
// page reads such a file in slices itself.
struct WavLayout {
  int sampleRate = 0;
  int channels = 0;
  WavEncoding encoding = WavEncoding::Signed16;
  int bytesPerSample = 2;
  std::uint64_t dataStart = 0;  // offset of the first sample in the file
  std::uint64_t dataEnd = 0;    // one past the last byte of samples the file holds

  [[nodiscard]] std::uint64_t bytesPerFrame() const noexcept;
  // Whole frames between dataStart and dataEnd.
  [[nodiscard]] std::int64_t frames() const noexcept;
};

// What the first bytes of a file tell.
struct WavHead {
  std::optional<WavLayout> layout;
  // Without a layout: the bytes of head needed to tell more; 0 when no
  // amount would, since the file is no WAV of an encoding read here.
  std::uint64_t needed = 0;
};

// Reads the header from `head`, the first bytes of a file of `fileSize`
// bytes. Samples past the end of the file are not counted, as libsndfile
// does not count them: the native reader and the page see the same frames.
[[nodiscard]] WavHead ReadWavHead(std::string_view head, std::uint64_t fileSize);

}  // namespace vellmor::tape
