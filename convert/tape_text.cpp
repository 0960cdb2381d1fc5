#include "tape_text.h"

#include <algorithm>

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

// Appends the run of plain text characters starting at `pos` and returns the
// position after it: copying runs rather than single bytes keeps this fast.
template <typename IsPlain>
std::int32_t AppendRun(const TapeBuffer& buffer, std::int32_t pos, std::int32_t end,
                       std::string& line, IsPlain isPlain) {
  const auto* first = buffer.data() + pos;
  const auto* last = std::find_if_not(first, buffer.data() + end, isPlain);
  line.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(last - first));
  return static_cast<std::int32_t>(last - buffer.data());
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
      pos = AppendRun(buffer, pos, end, line, isPlain);
    } else {
      ++pos;  // control codes are dropped
    }
  }
  if (!line.empty()) sink.WriteLine(line);
}

void ExtractCWMoser(const TapeBuffer& buffer, std::int32_t count, LineSink& sink) {
  const std::int32_t end = ClampedCount(count);
  const auto isPlain = [](std::uint8_t ch) { return ch >= kFirstPrintable && ch < 0x80; };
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
      pos = AppendRun(buffer, pos, end, line, isPlain);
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
