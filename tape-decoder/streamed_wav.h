// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sample_source.h"
#include "wav_layout.h"

namespace vellmor::tape {

// A WAV's samples handed over a slice of the file at a time, as a browser
// reads a File without ever holding all of it. While it holds no samples
// and the file has more, it waits (the decoding stops and asks for the
// slice at nextByte()); a Rewind asks for the file again from its first
// sample. The samples are those libsndfile gives for the same file, to the
// bit, so that the page reads what vellmor-convert reads: made here, not by
// the browser's decoder (handed the header and one slice), whose rounding and
// rates are its own and whose output comes whole, never in pieces.
class StreamedWav final : public SampleSource {
 public:
  // Throws IoFailure as CheckRecordingShape() does.
  explicit StreamedWav(const WavLayout& layout);

  [[nodiscard]] int sampleRate() const noexcept override { return layout_.sampleRate; }
  [[nodiscard]] int channels() const noexcept override { return layout_.channels; }
  [[nodiscard]] std::int64_t frames() const noexcept override { return layout_.frames(); }

  void Read(Channel channel, std::size_t maxFrames, std::vector<float>& block) override;
  void Rewind() override;
  [[nodiscard]] bool endedEarly() const noexcept override { return cutShort_; }
  [[nodiscard]] bool waiting() const noexcept override;

  // The file offset of the byte Feed() takes next.
  [[nodiscard]] std::uint64_t nextByte() const noexcept { return nextByte_; }
  [[nodiscard]] std::uint64_t dataEnd() const noexcept { return layout_.dataEnd; }
  // The file's bytes from nextByte() on, any number (a slice may end inside
  // a sample); bytes past the samples are left out.
  void Feed(const std::uint8_t* bytes, std::size_t count);
  // The file gave no more before its samples' end.
  void End() noexcept;

 private:
  [[nodiscard]] bool allFed() const noexcept { return cutShort_ || nextByte_ >= layout_.dataEnd; }
  [[nodiscard]] std::size_t heldFrames() const noexcept;
  void Convert(const std::uint8_t* bytes, std::size_t frameCount);

  WavLayout layout_;
  std::uint64_t nextByte_;
  bool cutShort_ = false;
  std::vector<std::uint8_t> splitFrame_;  // the first bytes of a frame a slice cut
  std::vector<float> held_;               // interleaved, from readFrame_ on unread
  std::size_t readFrame_ = 0;
};

}  // namespace vellmor::tape
