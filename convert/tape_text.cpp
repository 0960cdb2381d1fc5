#include "tape_text.h"

#include <algorithm>
#include <cstring>

namespace vellmor {
namespace {

constexpr std::uint8_t kMicroAdeMark = 0x0D;
constexpr std::uint8_t kCWMoserMark = 0x10;
constexpr std::uint8_t kMicroAdeLineEnd = 0x0D;
constexpr std::uint8_t kMicroAdeTextEnd = 0x40;  // "@"
constexpr std::uint8_t kCWMoserLastCharBit = 0x80;
constexpr std::uint8_t kFirstPrintable = 32;
// Each line end is followed by two bytes the editors keep for themselves.
constexpr std::int32_t kLineEndStride = 3;

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Flags the bytes of `word` below `limit` (at most 128) in their bit 7. Only
// the lowest flag is sure: a borrow may also flag bytes above a flagged one.
constexpr std::uint64_t BytesBelow(std::uint64_t word, std::uint8_t limit) {
  return (word - kEveryByte * limit) & ~word & kHighBits;
}

constexpr std::uint64_t BytesEqual(std::uint64_t word, std::uint8_t value) {
  return BytesBelow(word ^ (kEveryByte * value), 1);
}

// The end of the run of plain text characters that starts at `pos`. A dump is
// mostly such runs, so they are scanned eight bytes at a time; `stopBytes`
// flags, as its lowest set bit, the first byte of a word that is not plain.
template <typename IsPlain, typename StopBytes>
std::int32_t RunEnd(const TapeBuffer& buffer, std::int32_t pos, std::int32_t end,
                    IsPlain isPlain, StopBytes stopBytes) {
  const std::uint8_t* first = buffer.data() + pos;
  const std::uint8_t* const last = buffer.data() + end;
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    for (; last - first >= 8; first += 8) {
      std::uint64_t word;
      std::memcpy(&word, first, sizeof word);
      if (const std::uint64_t stops = stopBytes(word); stops != 0) {
        first += __builtin_ctzll(stops) / 8;
        return static_cast<std::int32_t>(first - buffer.data());
      }
    }
  }
  return static_cast<std::int32_t>(std::find_if_not(first, last, isPlain) - buffer.data());
}

void AppendBytes(const TapeBuffer& buffer, std::int32_t from, std::int32_t to, std::string& line) {
  line.append(reinterpret_cast<const char*>(buffer.data() + from), static_cast<std::size_t>(to - from));
}

std::int32_t ClampedCount(std::int32_t count) {
  return std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(kJuniorBufferSize));
}

}  // namespace

TapeKind DetectTapeKind(const TapeBuffer& buffer) {
  if (buffer[0] == kMicroAdeMark) return TapeKind::MicroAde;
  if (buffer[0] == kCWMoserMark && buffer[1] == 0x00) return TapeKind::CWMoser;
  return TapeKind::NotText;
}

void ExtractMicroAde(const TapeBuffer& buffer, std::int32_t count, LineSink& sink) {
  const std::int32_t end = ClampedCount(count);
  const auto isPlain = [](std::uint8_t ch) {
    return ch >= kFirstPrintable && ch != kMicroAdeTextEnd;
  };
  const auto stopBytes = [](std::uint64_t word) {
    return BytesBelow(word, kFirstPrintable) | BytesEqual(word, kMicroAdeTextEnd);
  };
  std::string line;
  std::int32_t pos = 3;
  while (pos < end) {
    const std::uint8_t ch = buffer[pos];
    if (ch == kMicroAdeTextEnd) break;
    if (ch == kMicroAdeLineEnd) {
      sink.WriteLine(line);
      line.clear();
      pos += kLineEndStride;
    } else if (isPlain(ch)) {
      const std::int32_t runEnd = RunEnd(buffer, pos, end, isPlain, stopBytes);
      if (line.empty() && runEnd < end && buffer[runEnd] == kMicroAdeLineEnd) {
        // A line of one run, the usual case, goes out without a copy.
        sink.WriteLine(std::string_view(reinterpret_cast<const char*>(buffer.data() + pos),
                                        static_cast<std::size_t>(runEnd - pos)));
        pos = runEnd + kLineEndStride;
      } else {
        AppendBytes(buffer, pos, runEnd, line);
        pos = runEnd;
      }
    } else {
      ++pos;  // control codes are dropped
    }
  }
  if (!line.empty()) sink.WriteLine(line);
}

void ExtractCWMoser(const TapeBuffer& buffer, std::int32_t count, LineSink& sink) {
  const std::int32_t end = ClampedCount(count);
  const auto isPlain = [](std::uint8_t ch) { return ch >= kFirstPrintable && ch < 0x80; };
  const auto stopBytes = [](std::uint64_t word) {
    return BytesBelow(word, kFirstPrintable) | (word & kHighBits);
  };
  std::string line;
  std::int32_t pos = 2;
  while (pos < end) {
    const std::uint8_t ch = buffer[pos];
    if (ch & kCWMoserLastCharBit) {
      const auto last = static_cast<std::uint8_t>(ch & 0x7F);
      if (last >= kFirstPrintable) line.push_back(static_cast<char>(last));
      sink.WriteLine(line);
      line.clear();
      pos += kLineEndStride;
    } else if (isPlain(ch)) {
      const std::int32_t runEnd = RunEnd(buffer, pos, end, isPlain, stopBytes);
      AppendBytes(buffer, pos, runEnd, line);
      pos = runEnd;
    } else {
      ++pos;
    }
  }
}

std::string NamePart(std::string_view path) {
  const auto delimiter = path.find_last_of("\\/:");
  return std::string(delimiter == std::string_view::npos ? path : path.substr(delimiter + 1));
}

std::string TapeInfoLine(TapeKind kind, std::string_view name, std::int32_t size) {
  const std::string sizeText = std::to_string(size);
  switch (kind) {
    case TapeKind::MicroAde:
      return "Tape file  " + std::string(name) + ", Size =" + sizeText + " is a Micro Ade text file";
    case TapeKind::CWMoser:
      return "Tape file = " + std::string(name) + ", Size =" + sizeText + " is a CW Moser text file";
    case TapeKind::NotText:
      break;
  }
  return "Tape file = " + std::string(name) + ", Size =" + sizeText + " not a text file";
}

}  // namespace vellmor
