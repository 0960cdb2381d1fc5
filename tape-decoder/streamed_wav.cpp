// SPDX-License-Identifier: MIT
#include "streamed_wav.h"

#include <algorithm>
#include <cstring>

namespace vellmor::tape {
namespace {

// Turns the raw bytes of a WAV's sample data, fed in slices of any size, into float samples that
// are read back one channel at a time. Feeding joins frames cut between slices and converts whole
// ones into a buffer; reading empties that buffer, after which the source waits for more bytes.
// Ending the input early stops the waiting, and rewinding starts again at the first data byte, so
// the caller must feed from there.
std::uint32_t Little32(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Each sample as libsndfile's float reading gives it: integers scaled by
// a power of two (exact, whatever the order of the operations), 32-bit
// integers rounded to a float first, floats as stored, doubles rounded.
float SampleAt(WavEncoding encoding, const std::uint8_t* bytes) {
  switch (encoding) {
    case WavEncoding::Unsigned8:
      return static_cast<float>(static_cast<int>(bytes[0]) - 128) * (1.0f / 0x80);
    case WavEncoding::Signed16:
      return static_cast<float>(static_cast<std::int16_t>(Little32(bytes, 2))) * (1.0f / 0x8000);
    case WavEncoding::Signed24:
      // Shifting up by 8 puts the 24-bit sign in bit 31, hence the 32-bit scale: bytes 00 00 80
      // become 0x80000000, which is -1.0.
      return static_cast<float>(static_cast<std::int32_t>(Little32(bytes, 3) << 8)) *
             (1.0f / 2147483648.0f);
    case WavEncoding::Signed32:
      return static_cast<float>(static_cast<std::int32_t>(Little32(bytes, 4))) *
             (1.0f / 2147483648.0f);
    case WavEncoding::Float32: {
      const std::uint32_t bits = Little32(bytes, 4);
      float value = 0.0f;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case WavEncoding::Float64: {
      const std::uint64_t bits = static_cast<std::uint64_t>(Little32(bytes + 4, 4)) << 32 |
                                 Little32(bytes, 4);
      double value = 0.0;
      std::memcpy(&value, &bits, sizeof value);
      return static_cast<float>(value);
    }
  }
  return 0.0f;
}

}  // namespace

StreamedWav::StreamedWav(const WavLayout& layout) : layout_(layout), nextByte_(layout.dataStart) {
  // Throws for fewer than one channel, which heldFrames() relies on when it divides.
  CheckRecordingShape(layout_.sampleRate, layout_.channels, layout_.frames());
}

std::size_t StreamedWav::heldFrames() const noexcept {
  return held_.size() / static_cast<std::size_t>(layout_.channels);
}

bool StreamedWav::waiting() const noexcept { return readFrame_ == heldFrames() && !allFed(); }

void StreamedWav::Read(Channel channel, std::size_t maxFrames, std::vector<float>& block) {
  const std::size_t count = std::min(maxFrames, heldFrames() - readFrame_);
  PickChannel(held_.data() + readFrame_ * static_cast<std::size_t>(layout_.channels), count,
              layout_.channels, channel, block);
  readFrame_ += count;
  // Only one slice is ever held: the next comes once this one is read.
  if (readFrame_ == heldFrames()) {
    held_.clear();
    readFrame_ = 0;
  }
}

void StreamedWav::Rewind() {
  nextByte_ = layout_.dataStart;
  cutShort_ = false;
  // Leftover bytes would otherwise be joined to the first frame fed again and shift every sample
  // after it.
  splitFrame_.clear();
  held_.clear();
  readFrame_ = 0;
}

void StreamedWav::Feed(const std::uint8_t* bytes, std::size_t count) {
  if (allFed()) return;
  // The early return above ensures nextByte_ is below dataEnd, so the difference cannot wrap.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, layout_.dataEnd - nextByte_));
  nextByte_ += count;
  const std::size_t width = static_cast<std::size_t>(layout_.bytesPerFrame());
  // With 4-byte frames and two 6-byte slices, the first slice gives one frame and leaves 2 bytes.
  // The second completes that frame with 2 bytes and gives another from its last 4. A slice too
  // short to complete the frame is kept whole for the next call.
  if (!splitFrame_.empty()) {
    const std::size_t taken = std::min(count, width - splitFrame_.size());
    splitFrame_.insert(splitFrame_.end(), bytes, bytes + taken);
    bytes += taken;
    count -= taken;
    if (splitFrame_.size() < width) return;
    Convert(splitFrame_.data(), 1);
    splitFrame_.clear();
  }
  const std::size_t whole = count / width;
  Convert(bytes, whole);
  splitFrame_.assign(bytes + whole * width, bytes + count);
}

void StreamedWav::End() noexcept {
  // Once set, waiting() turns false when the held frames are read, so the next empty block counts
  // as the end. Further bytes are ignored until Rewind().
  if (nextByte_ < layout_.dataEnd) cutShort_ = true;
}

void StreamedWav::Convert(const std::uint8_t* bytes, std::size_t frameCount) {
  const std::size_t samples = frameCount * static_cast<std::size_t>(layout_.channels);
  const std::size_t step = static_cast<std::size_t>(layout_.bytesPerSample);
  held_.reserve(held_.size() + samples);
  for (std::size_t i = 0; i < samples; ++i) held_.push_back(SampleAt(layout_.encoding, bytes + i * step));
}

}  // namespace vellmor::tape
