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

// Builds the text file in one string, written through a cursor: runs of
// characters are copied straight from the buffer, a line end is two stores.
//
// The string is sized once. No step of either layout writes more bytes than
// it moves forward in the dump (a character is one byte for one position, a
// line end at most two bytes for three positions), so the text before the
// cursor never outgrows the part of the dump already read. Only a final Micro
// Ade line end comes on top; the rest of the room is slack for whole-word
// stores, which never reach past the part of the dump still to read.
class TextBuilder {
 public:
  TextBuilder(std::int32_t count, LineEnding ending)
      : ending_(LineEndingBytes(ending)),
        text_(static_cast<std::size_t>(count) + kLongestEnding + kWord, '\0'),
        cursor_(text_.data()),
        lineStart_(cursor_) {}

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
    std::memcpy(cursor_, ending_.data(), ending_.size());
    cursor_ += ending_.size();
    lineStart_ = cursor_;
  }
  [[nodiscard]] bool LineIsEmpty() const { return cursor_ == lineStart_; }
  void DropUnfinishedLine() { cursor_ = lineStart_; }
  [[nodiscard]] std::string Take() && {
    text_.resize(static_cast<std::size_t>(cursor_ - text_.data()));
    return std::move(text_);
  }

 private:
  static constexpr std::size_t kLongestEnding = 2;
  static constexpr std::size_t kWord = sizeof(std::uint64_t);

  std::string_view ending_;
  std::string text_;
  char* cursor_;
  char* lineStart_;
};

std::int32_t ClampedCount(std::int32_t count) {
  return std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(kJuniorBufferSize));
}

}  // namespace

TapeKind DetectTapeKind(const TapeBuffer& buffer) {
  if (buffer[0] == kMicroAdeMark) return TapeKind::MicroAde;
  if (buffer[0] == kCWMoserMark && buffer[1] == 0x00) return TapeKind::CWMoser;
  return TapeKind::NotText;
}

std::string MicroAdeText(const TapeBuffer& buffer, std::int32_t count, LineEnding ending) {
  const std::int32_t end = ClampedCount(count);
  const auto isPlain = [](std::uint8_t ch) {
    return ch >= kFirstPrintable && ch != kMicroAdeTextEnd;
  };
  const auto stopBytes = [](std::uint64_t word) {
    return BytesBelow(word, kFirstPrintable) | BytesEqual(word, kMicroAdeTextEnd);
  };
  TextBuilder text(end, ending);
  std::int32_t pos = 3;
  while (pos < end) {
    const std::uint8_t ch = buffer[pos];
    if (ch == kMicroAdeTextEnd) break;
    if (ch == kMicroAdeLineEnd) {
      text.EndLine();
      pos += kLineEndStride;
    } else if (isPlain(ch)) {
      pos = text.CopyRun(buffer, pos, end, isPlain, stopBytes);
    } else {
      ++pos;  // control codes are dropped
    }
  }
  if (!text.LineIsEmpty()) text.EndLine();
  return std::move(text).Take();
}

std::string CWMoserText(const TapeBuffer& buffer, std::int32_t count, LineEnding ending) {
  const std::int32_t end = ClampedCount(count);
  const auto isPlain = [](std::uint8_t ch) { return ch >= kFirstPrintable && ch < 0x80; };
  const auto stopBytes = [](std::uint64_t word) {
    return BytesBelow(word, kFirstPrintable) | (word & kHighBits);
  };
  TextBuilder text(end, ending);
  std::int32_t pos = 2;
  while (pos < end) {
    const std::uint8_t ch = buffer[pos];
    if (ch & kCWMoserLastCharBit) {
      const auto last = static_cast<std::uint8_t>(ch & 0x7F);
      if (last >= kFirstPrintable) text.Append(last);
      text.EndLine();
      pos += kLineEndStride;
    } else if (isPlain(ch)) {
      pos = text.CopyRun(buffer, pos, end, isPlain, stopBytes);
    } else {
      ++pos;
    }
  }
  // A line still being collected has no terminator: it is not text.
  text.DropUnfinishedLine();
  return std::move(text).Take();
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
