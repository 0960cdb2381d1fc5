// SPDX-License-Identifier: MIT
#include "tape_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vellmor {
namespace {

constexpr std::uint8_t kMicroAdeMark = 0x0D;
constexpr std::uint8_t kCWMoserMark = 0x10;
constexpr std::uint8_t kMicroAdeLineEnd = 0x0D;
constexpr std::uint8_t kMicroAdeTextEnd = 0x40;  // "@"
constexpr std::uint8_t kCWMoserLastCharBit = 0x80;
constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::uint8_t kTab = 0x09;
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

constexpr std::size_t kLongestEnding = 2;
constexpr std::size_t kWord = sizeof(std::uint64_t);

// The text file is built in one string, written through a cursor: runs of
// characters are copied straight from the buffer, a line end is one store.
//
// The string is sized once. No step of either layout writes more bytes than
// it moves forward in the dump (a character is one byte for one position, a
// line end at most two bytes for three positions), so the text before the
// cursor never outgrows the part of the dump already read. Only a final Micro
// Ade line end comes on top; the rest of the room is slack for whole-word
// stores, which never reach past the part of the dump still to read.
std::string TextRoom(std::int32_t count) {
  return std::string(static_cast<std::size_t>(count) + kLongestEnding + kWord, '\0');
}

// The cursor into that string. It holds plain pointers and nothing of the
// string itself, so that it can live in registers: were it part of an object
// whose address escapes, every character stored would force it back to memory.
class TextWriter {
 public:
  TextWriter(char* start, LineEnding ending)
      : ending_(PaddedEnding(ending)),
        endingSize_(LineEndingBytes(ending).size()),
        start_(start),
        cursor_(start),
        lineStart_(start) {}

  // Copies the run of plain characters that starts at `pos` and returns the
  // position after it. A dump is mostly such runs: they go eight bytes at a
  // time, each word stored whole and the cursor moved past its plain bytes.
  template <typename IsPlain, typename StopBytes>
  std::int32_t CopyRun(const TapeBuffer& buffer, std::int32_t pos, std::int32_t end,
                       IsPlain isPlain, StopBytes stopBytes) {
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
      while (end - pos >= static_cast<std::int32_t>(kWord)) {
        std::uint64_t word;
        std::memcpy(&word, buffer.data() + pos, kWord);
        std::memcpy(cursor_, &word, kWord);
        if (const std::uint64_t stops = stopBytes(word); stops != 0) {
          const int plain = __builtin_ctzll(stops) / 8;
          cursor_ += plain;
          return pos + plain;
        }
        cursor_ += kWord;
        pos += static_cast<std::int32_t>(kWord);
      }
    }
    while (pos < end && isPlain(buffer[pos])) *cursor_++ = static_cast<char>(buffer[pos++]);
    return pos;
  }
  void Append(std::uint8_t ch) { *cursor_++ = static_cast<char>(ch); }
  void EndLine() {
    // Always as wide as the longest ending, so that the copy is one store of
    // a known size instead of a call; its spare byte is overwritten next or
    // cut off at the end, and the room kept for a final ending covers it.
    std::memcpy(cursor_, ending_.data(), kLongestEnding);
    cursor_ += endingSize_;
    lineStart_ = cursor_;
  }
  [[nodiscard]] bool LineIsEmpty() const { return cursor_ == lineStart_; }
  void DropUnfinishedLine() { cursor_ = lineStart_; }
  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(cursor_ - start_); }

 private:
  static std::array<char, kLongestEnding> PaddedEnding(LineEnding ending) {
    const std::string_view bytes = LineEndingBytes(ending);
    std::array<char, kLongestEnding> padded{};
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    return padded;
  }

  std::array<char, kLongestEnding> ending_;
  std::size_t endingSize_;
  char* start_;
  char* cursor_;
  char* lineStart_;
};

std::int32_t ClampedCount(std::int32_t count) {
  return std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(kJuniorBufferSize));
}

}  // namespace

TapeKind DetectTapeKind(const TapeBuffer& buffer) { return DetectTapeKind(buffer.data(), 2); }

TapeKind DetectTapeKind(const std::uint8_t* bytes, std::size_t count) {
  const std::uint8_t first = count > 0 ? bytes[0] : 0;
  const std::uint8_t second = count > 1 ? bytes[1] : 0;
  if (first == kMicroAdeMark) return TapeKind::MicroAde;
  if (first == kCWMoserMark && second == 0x00) return TapeKind::CWMoser;
  return TapeKind::NotText;
}

std::string MicroAdeText(const TapeBuffer& buffer, std::int32_t count, LineEnding ending,
                         ControlCodes controls) {
  const bool keepTab = controls == ControlCodes::KeepTab;
  const std::int32_t end = ClampedCount(count);
  const auto isPlain = [](std::uint8_t ch) {
    return ch >= kFirstPrintable && ch != kMicroAdeTextEnd;
  };
  const auto stopBytes = [](std::uint64_t word) {
    return BytesBelow(word, kFirstPrintable) | BytesEqual(word, kMicroAdeTextEnd);
  };
  std::string text = TextRoom(end);
  TextWriter out(text.data(), ending);
  std::int32_t pos = 3;
  while (pos < end) {
    const std::uint8_t ch = buffer[pos];
    if (ch == kMicroAdeTextEnd) break;
    if (ch == kMicroAdeLineEnd) {
      out.EndLine();
      pos += kLineEndStride;
    } else if (isPlain(ch)) {
      pos = out.CopyRun(buffer, pos, end, isPlain, stopBytes);
    } else {
      if (keepTab && ch == kTab) out.Append(ch);
      ++pos;  // the other control codes are dropped
    }
  }
  if (!out.LineIsEmpty()) out.EndLine();
  text.resize(out.size());
  return text;
}

std::optional<std::size_t> MicroAdeTextEnd(const std::uint8_t* bytes, std::size_t count) {
  std::size_t pos = 3;
  while (pos < count) {
    if (bytes[pos] == kMicroAdeTextEnd) return pos;
    pos += bytes[pos] == kMicroAdeLineEnd ? kLineEndStride : 1;
  }
  return std::nullopt;
}

std::string CWMoserText(const TapeBuffer& buffer, std::int32_t count, LineEnding ending,
                        ControlCodes controls) {
  const bool keepTab = controls == ControlCodes::KeepTab;
  const std::int32_t end = ClampedCount(count);
  const auto isPlain = [](std::uint8_t ch) { return ch >= kFirstPrintable && ch < 0x80; };
  const auto stopBytes = [](std::uint64_t word) {
    return BytesBelow(word, kFirstPrintable) | (word & kHighBits);
  };
  std::string text = TextRoom(end);
  TextWriter out(text.data(), ending);
  std::int32_t pos = 2;
  while (pos < end) {
    const std::uint8_t ch = buffer[pos];
    if (ch & kCWMoserLastCharBit) {
      const auto last = static_cast<std::uint8_t>(ch & 0x7F);
      if (last >= kFirstPrintable || (keepTab && last == kTab)) out.Append(last);
      out.EndLine();
      pos += kLineEndStride;
    } else if (isPlain(ch)) {
      pos = out.CopyRun(buffer, pos, end, isPlain, stopBytes);
    } else {
      if (keepTab && ch == kTab) out.Append(ch);
      ++pos;
    }
  }
  // A line still being collected has no terminator: it is not text.
  out.DropUnfinishedLine();
  text.resize(out.size());
  return text;
}

std::string NamePart(std::string_view path) {
  const auto delimiter = path.find_last_of("\\/:");
  return std::string(delimiter == std::string_view::npos ? path : path.substr(delimiter + 1));
}

std::string TapeKindText(TapeKind kind) {
  switch (kind) {
    case TapeKind::MicroAde:
      return "Micro Ade text";
    case TapeKind::CWMoser:
      return "CW Moser text";
    case TapeKind::NotText:
      break;
  }
  return "not text";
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
