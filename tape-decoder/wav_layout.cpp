// SPDX-License-Identifier: MIT
#include "wav_layout.h"

#include <algorithm>

namespace vellmor::tape {
namespace {

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kIeeeFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;

// Builds a little-endian number from its last byte down: 44 AC gives 0xAC, then 0xAC << 8 | 0x44 =
// 0xAC44, or 44100. The caller must have checked that `at + count` lies within `bytes`, and
// `count` may be at most 8.
std::uint64_t Little(std::string_view bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    // Without the cast a byte of 0x80 or more could be sign-extended where char is signed, setting
    // all the higher bits.
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// substr() cuts off at the end, so a mark that does not fit compares unequal; `at` itself must not
// lie past the end, or substr() throws.
bool HasMark(std::string_view bytes, std::size_t at, std::string_view mark) {
  return bytes.substr(at, mark.size()) == mark;
}

struct SampleShape {
  WavEncoding encoding;
  int bytes;
};

std::optional<SampleShape> ShapeOf(std::uint16_t format, int bits) {
  if (format == kPcm) {
    switch (bits) {
      case 8: return SampleShape{WavEncoding::Unsigned8, 1};
      case 16: return SampleShape{WavEncoding::Signed16, 2};
      case 24: return SampleShape{WavEncoding::Signed24, 3};
      case 32: return SampleShape{WavEncoding::Signed32, 4};
      default: return std::nullopt;
    }
  }
  if (format == kIeeeFloat) {
    if (bits == 32) return SampleShape{WavEncoding::Float32, 4};
    if (bits == 64) return SampleShape{WavEncoding::Float64, 8};
  }
  return std::nullopt;
}

// The "fmt " chunk's body; nothing for an encoding read only by a browser's
// decoder (A-law, ADPCM, ...), or frames laid out unlike plain samples.
std::optional<WavLayout> FormatOf(std::string_view body) {
  if (body.size() < 16) return std::nullopt;
  std::uint16_t format = static_cast<std::uint16_t>(Little(body, 0, 2));
  // The extensible header names the true format in its sub-format's first
  // two bytes.
  if (format == kExtensible) {
    // The sub-format starts at byte 24 of the body, so 26 bytes are the least that hold its first
    // two.
    if (body.size() < 26) return std::nullopt;
    format = static_cast<std::uint16_t>(Little(body, 24, 2));
  }
  WavLayout layout;
  layout.channels = static_cast<int>(Little(body, 2, 2));
  // Clamped so that a rate above the int range cannot turn negative in the cast.
  layout.sampleRate = static_cast<int>(std::min<std::uint64_t>(Little(body, 4, 4), 0x7FFFFFFF));
  const std::uint64_t blockAlign = Little(body, 12, 2);
  const std::optional<SampleShape> shape = ShapeOf(format, static_cast<int>(Little(body, 14, 2)));
  if (!shape || layout.channels < 1) return std::nullopt;
  layout.encoding = shape->encoding;
  layout.bytesPerSample = shape->bytes;
  // Refuses padded samples: two channels of 24 bits must give frames of 6 bytes, so a block align
  // of 8 yields nothing.
  if (blockAlign != layout.bytesPerFrame()) return std::nullopt;
  return layout;
}

// Walks the chunks, asking for more of the head when one lies past it.
class ChunkWalk {
 public:
  ChunkWalk(std::string_view head, std::uint64_t fileSize) : head_(head), fileSize_(fileSize) {}

  WavHead Read() {
    if (head_.size() < 12) return More(12);
    if (!(HasMark(head_, 0, "RIFF") || HasMark(head_, 0, "RF64")) || !HasMark(head_, 8, "WAVE")) {
      return {};
    }
    const bool rf64 = HasMark(head_, 0, "RF64");
    std::optional<WavLayout> format;
    std::uint64_t ds64DataSize = 0;
    // Has no end condition: each turn returns or moves `at` on by at least 8, until a chunk header
    // lies past the head.
    for (std::uint64_t at = 12;;) {
      if (at + 8 > head_.size()) return More(at + 8);
      const std::size_t place = static_cast<std::size_t>(at);
      const std::uint64_t size = Little(head_, place + 4, 4);
      if (HasMark(head_, place, "data")) {
        if (!format) return {};
        std::uint64_t bytes = size;
        if (rf64 && size == kSizeInDs64) bytes = ds64DataSize;
        format->dataStart = at + 8;
        // A data size beyond the file is cut: start 44, size 1000 and a file of 544 bytes end at
        // 544. The inner max keeps the end from falling before the start.
        format->dataEnd = std::min(format->dataStart + bytes, std::max(fileSize_, format->dataStart));
        return {format, 0};
      }
      const bool bodyRead = HasMark(head_, place, "fmt ") || HasMark(head_, place, "ds64");
      if (bodyRead && at + 8 + size > head_.size()) return More(at + 8 + size);
      if (HasMark(head_, place, "fmt ")) {
        format = FormatOf(head_.substr(place + 8, static_cast<std::size_t>(size)));
        if (!format) return {};
      } else if (HasMark(head_, place, "ds64") && size >= 16) {
        ds64DataSize = Little(head_, place + 16, 8);
      }
      // Chunks are padded to even length: one of size 5 at offset 36 puts the next at 36 + 8 + 5 +
      // 1 = 50.
      at += 8 + size + (size & 1);
    }
  }

 private:
  // A head that needs bytes the file does not have is no WAV read here.
  [[nodiscard]] WavHead More(std::uint64_t bytes) const {
    return {std::nullopt, bytes <= fileSize_ ? bytes : 0};
  }

  std::string_view head_;
  std::uint64_t fileSize_;
};

}  // namespace

std::uint64_t WavLayout::bytesPerFrame() const noexcept {
  return static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(bytesPerSample);
}

std::int64_t WavLayout::frames() const noexcept {
  const std::uint64_t width = bytesPerFrame();
  // A width of zero would divide by zero below; the division itself drops a partial last frame, so
  // 10 bytes of 4-byte frames count as 2.
  if (width == 0 || dataEnd <= dataStart) return 0;
  return static_cast<std::int64_t>((dataEnd - dataStart) / width);
}

// Nothing is kept between calls: after a `needed` answer, pass a longer head that again starts at
// the file's first byte.
WavHead ReadWavHead(std::string_view head, std::uint64_t fileSize) {
  return ChunkWalk(head, fileSize).Read();
}

}  // namespace vellmor::tape
