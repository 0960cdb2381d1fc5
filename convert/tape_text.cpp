// SPDX-License-Identifier: MIT
#include "tape_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The vector scan's block, and the most any store of a run may reach past it.
constexpr std::int32_t kBlock = 16;

// The text file is built in one string, written through a cursor: runs of
// characters are copied straight from the buffer, a line end is one store.
//
// The string is sized once. No step of either layout writes more bytes than
// it moves forward in the dump (a character is one byte for one position, a
// line end at most two bytes for three positions, a CW Moser last character
// and its line end three for three), and the layouts start two or three bytes
// in, so the text before the cursor stays at least two bytes behind the
// position in the dump. The wide stores keep within the dump's size too: a
// word is stored only with eight bytes of dump left ahead, a block only with
// 32. Only a final Micro Ade line end comes on top. So the room is no larger
// than the dump and a line end: as large as the memory the dump was read
// into, which the text can take over once the dump is in the buffer.
std::string TextRoom(std::int32_t count) {
  return std::string(static_cast<std::size_t>(count) + kLongestEnding, '\0');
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
  // Stores the 16 bytes at `from` and keeps `count` (at most 16) of them.
  void CopyBlock(const std::uint8_t* from, std::int32_t count) {
    std::memcpy(cursor_, from, kBlock);
    cursor_ += count;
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

#if defined(__SSE2__)
// Bit i of a mask stands for byte i of the 16 bytes at `at`.
__m128i Block(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

std::uint32_t Mask(__m128i flags) { return static_cast<std::uint32_t>(_mm_movemask_epi8(flags)); }

// Control codes: the bytes no larger than 31 (unsigned).
__m128i ControlCodesIn(__m128i bytes) {
  return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(kFirstPrintable - 1)), bytes);
}

__m128i BytesEqualTo(__m128i bytes, std::uint8_t value) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)));
}

// What stops a run of Micro Ade text: a control code (the line end among
// them) or the "@" that ends the text.
std::uint32_t MicroAdeStops(const std::uint8_t* at) {
  const __m128i bytes = Block(at);
  return Mask(_mm_or_si128(ControlCodesIn(bytes), BytesEqualTo(bytes, kMicroAdeTextEnd)));
}

// What stops a run of CW Moser text: a control code or a line's last
// character (bit 7 set, which the mask takes straight from each byte).
std::uint32_t CWMoserStops(const std::uint8_t* at) {
  const __m128i bytes = Block(at);
  return Mask(ControlCodesIn(bytes)) | Mask(bytes);
}

// Goes through the dump a block of 16 bytes at a time: the mask of the
// block's stop bytes is taken once, and each run of plain characters up to
// the next stop is copied with one 16-byte store; `stop` deals with the stop
// byte at `pos`, moves `pos` past it and returns false where the text ends.
// It leaves off where fewer than 32 bytes are left, so that a store from
// anywhere in a block never reads past the data; the caller goes on from
// there byte by byte.
template <typename Stops, typename Stop>
bool ScanBlocks(const TapeBuffer& buffer, std::int32_t& pos, std::int32_t end, TextWriter& out,
                Stops stopsAt, Stop stop) {
  const std::uint8_t* bytes = buffer.data();
  while (pos + 2 * kBlock <= end) {
    const std::int32_t base = pos;
    const std::uint32_t stops = stopsAt(bytes + base);
    if (stops == 0) {
      out.CopyBlock(bytes + pos, kBlock);
      pos += kBlock;
      continue;
    }
    while (pos < base + kBlock) {
      const std::uint32_t ahead = stops >> (pos - base);
      if (ahead == 0) {
        out.CopyBlock(bytes + pos, base + kBlock - pos);
        pos = base + kBlock;
        break;
      }
      const auto run = static_cast<std::int32_t>(__builtin_ctz(ahead));
      out.CopyBlock(bytes + pos, run);
      pos += run;
      if (!stop(pos)) return false;
    }
  }
  return true;
}
#endif

// The scalar way, and the vector way's tail: byte by byte, with runs of
// plain text a word at a time. `pos` goes on from where the caller got to.
std::string MicroAdeTextFrom(const TapeBuffer& buffer, std::int32_t end, LineEnding ending,
                             ControlCodes controls, bool vector) {
  const bool keepTab = controls == ControlCodes::KeepTab;
  const auto isPlain = [](std::uint8_t ch) {
    return ch >= kFirstPrintable && ch != kMicroAdeTextEnd;
  };
  const auto stopBytes = [](std::uint64_t word) {
    return BytesBelow(word, kFirstPrintable) | BytesEqual(word, kMicroAdeTextEnd);
  };
  std::string text = TextRoom(end);
  TextWriter out(text.data(), ending);
  std::int32_t pos = 3;
  bool more = true;
#if defined(__SSE2__)
  if (vector) {
    const auto stops = [](const std::uint8_t* at) { return MicroAdeStops(at); };
    more = ScanBlocks(buffer, pos, end, out, stops, [&](std::int32_t& at) {
      const std::uint8_t ch = buffer[at];
      if (ch == kMicroAdeTextEnd) return false;
      if (ch == kMicroAdeLineEnd) {
        out.EndLine();
        at += kLineEndStride;
      } else {
        if (keepTab && ch == kTab) out.Append(ch);
        ++at;
      }
      return true;
    });
  }
#else
  (void)vector;
#endif
  while (more && pos < end) {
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

std::string CWMoserTextFrom(const TapeBuffer& buffer, std::int32_t end, LineEnding ending,
                            ControlCodes controls, bool vector) {
  const bool keepTab = controls == ControlCodes::KeepTab;
  const auto isPlain = [](std::uint8_t ch) { return ch >= kFirstPrintable && ch < 0x80; };
  const auto stopBytes = [](std::uint64_t word) {
    return BytesBelow(word, kFirstPrintable) | (word & kHighBits);
  };
  std::string text = TextRoom(end);
  TextWriter out(text.data(), ending);
  const auto lastOrControl = [&](std::int32_t& at) {
    const std::uint8_t ch = buffer[at];
    if (ch & kCWMoserLastCharBit) {
      const auto last = static_cast<std::uint8_t>(ch & 0x7F);
      if (last >= kFirstPrintable || (keepTab && last == kTab)) out.Append(last);
      out.EndLine();
      at += kLineEndStride;
    } else {
      if (keepTab && ch == kTab) out.Append(ch);
      ++at;
    }
    return true;
  };
  std::int32_t pos = 2;
#if defined(__SSE2__)
  const auto stops = [](const std::uint8_t* at) { return CWMoserStops(at); };
  if (vector) (void)ScanBlocks(buffer, pos, end, out, stops, lastOrControl);
#else
  (void)vector;
#endif
  while (pos < end) {
    if (isPlain(buffer[pos])) {
      pos = out.CopyRun(buffer, pos, end, isPlain, stopBytes);
    } else {
      (void)lastOrControl(pos);
    }
  }
  // A line still being collected has no terminator: it is not text.
  out.DropUnfinishedLine();
  text.resize(out.size());
  return text;
}

std::optional<std::size_t> MicroAdeTextEndFrom(const std::uint8_t* bytes, std::size_t count,
                                               bool vector) {
  std::size_t pos = 3;
#if defined(__SSE2__)
  // Only the block itself is read here, nothing is copied: blocks go to the
  // last whole one.
  while (vector && pos + kBlock <= count) {
    const std::size_t base = pos;
    const __m128i block = Block(bytes + base);
    const std::uint32_t lineEnds = Mask(BytesEqualTo(block, kMicroAdeLineEnd));
    const std::uint32_t textEnds = Mask(BytesEqualTo(block, kMicroAdeTextEnd));
    // Most blocks hold no "@" and line ends at least three bytes apart: then
    // none of them falls into bytes another one skips, the walk takes every
    // one, and only the last says where the walk leaves the block. That
    // saves following short lines one by one.
    if (textEnds == 0 && (lineEnds & ((lineEnds << 1) | (lineEnds << 2))) == 0) {
      const std::size_t afterLast =
          lineEnds == 0 ? 0 : static_cast<std::size_t>(31 - __builtin_clz(lineEnds)) + kLineEndStride;
      pos = base + std::max<std::size_t>(kBlock, afterLast);
      continue;
    }
    const std::uint32_t marks = lineEnds | textEnds;
    while (pos < base + kBlock) {
      const std::uint32_t ahead = marks >> (pos - base);
      if (ahead == 0) {
        pos = base + kBlock;
        break;
      }
      pos += static_cast<std::size_t>(__builtin_ctz(ahead));
      if (bytes[pos] == kMicroAdeTextEnd) return pos;
      pos += kLineEndStride;
    }
  }
#else
  (void)vector;
#endif
  while (pos < count) {
    if (bytes[pos] == kMicroAdeTextEnd) return pos;
    pos += bytes[pos] == kMicroAdeLineEnd ? kLineEndStride : 1;
  }
  return std::nullopt;
}

}  // namespace

namespace text_scan {

std::string MicroAdeText(Path path, const TapeBuffer& buffer, std::int32_t count,
                         LineEnding ending, ControlCodes controls) {
  return MicroAdeTextFrom(buffer, ClampedCount(count), ending, controls, path == Path::Vector);
}

std::string CWMoserText(Path path, const TapeBuffer& buffer, std::int32_t count,
                        LineEnding ending, ControlCodes controls) {
  return CWMoserTextFrom(buffer, ClampedCount(count), ending, controls, path == Path::Vector);
}

std::optional<std::size_t> MicroAdeTextEnd(Path path, const std::uint8_t* bytes,
                                           std::size_t count) {
  return MicroAdeTextEndFrom(bytes, count, path == Path::Vector);
}

}  // namespace text_scan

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
  return text_scan::MicroAdeText(text_scan::Path::Vector, buffer, count, ending, controls);
}

std::optional<std::size_t> MicroAdeTextEnd(const std::uint8_t* bytes, std::size_t count) {
  return text_scan::MicroAdeTextEnd(text_scan::Path::Vector, bytes, count);
}

std::string CWMoserText(const TapeBuffer& buffer, std::int32_t count, LineEnding ending,
                        ControlCodes controls) {
  return text_scan::CWMoserText(text_scan::Path::Vector, buffer, count, ending, controls);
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
