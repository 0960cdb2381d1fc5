// SPDX-License-Identifier: MIT
#include "sample_dumps.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vellmor::bench {
namespace {

constexpr std::uint8_t kMicroAdeLineEnd = 0x0D;
constexpr std::uint8_t kMicroAdeTextEnd = 0x40;
constexpr std::uint8_t kLastCharBit = 0x80;

// The text of line `index`, before the kind adds its line end.
std::string LineText(TextShape shape, TapeKind kind, std::size_t index) {
  static constexpr std::string_view kSource[] = {
      "START   LDA #$00      ; CLEAR THE ACCUMULATOR",
      "        STA COUNT",
      "LOOP    INC COUNT     ; NEXT CHARACTER",
      "        JSR OUTCH",
      "        BNE LOOP",
      "        RTS",
  };
  switch (shape) {
    case TextShape::Dense:
      return std::string(kSource[index % std::size(kSource)]);
    case TextShape::ShortLines:
      return std::string(index % 4, static_cast<char>('A' + index % 26));
    case TextShape::LongLines: {
      // The length so far helps pick the next piece, and the last piece goes in whole, so a line
      // has 3000 characters or slightly more.
      std::string line;
      while (line.size() < 3000) line.append(kSource[(index + line.size()) % std::size(kSource)]);
      return line;
    }
    case TextShape::ControlCodes: {
      // Micro Ade text may hold any byte but its line end and "@"; CW Moser
      // text only bytes below 0x80, as bit 7 ends the line.
      const unsigned limit = kind == TapeKind::MicroAde ? 256 : 128;
      std::string line;
      for (unsigned value = 0; value < limit; ++value) {
        const auto byte = static_cast<std::uint8_t>((value + index) % limit);
        if (kind == TapeKind::MicroAde && (byte == kMicroAdeLineEnd || byte == kMicroAdeTextEnd))
          continue;
        line.push_back(static_cast<char>(byte));
      }
      return line;
    }
  }
  return {};
}

std::vector<std::uint8_t> MakeMicroAde(TextShape shape, std::size_t size) {
  std::vector<std::uint8_t> dump{kMicroAdeLineEnd, 0x00, 0x20};
  for (std::size_t index = 0; dump.size() < size; ++index) {
    for (const char ch : LineText(shape, TapeKind::MicroAde, index)) dump.push_back(static_cast<std::uint8_t>(ch));
    dump.insert(dump.end(), {kMicroAdeLineEnd, static_cast<std::uint8_t>(index), 0x10});
  }
  // The loop adds whole lines and may overshoot; as `size` is at least 4, this only ever cuts. The
  // end mark then replaces the last byte, whatever it was.
  dump.resize(size);
  dump.back() = kMicroAdeTextEnd;
  return dump;
}

std::vector<std::uint8_t> MakeCWMoser(TextShape shape, std::size_t size) {
  std::vector<std::uint8_t> dump{0x10, 0x00};
  for (std::size_t index = 0; dump.size() < size; ++index) {
    std::string text = LineText(shape, TapeKind::CWMoser, index);
    if (text.empty()) text = " ";  // a line's last character carries its end
    for (const char ch : text) dump.push_back(static_cast<std::uint8_t>(ch));
    // "B" (0x42) becomes 0xC2, and the space standing in for an empty line becomes 0xA0.
    dump.back() |= kLastCharBit;
    dump.insert(dump.end(), {static_cast<std::uint8_t>(index), 0x00});
  }
  dump.resize(size);
  return dump;
}

}  // namespace

const std::vector<SampleDump>& AllSampleDumps() {
  static const std::vector<SampleDump> all = {
      {"MicroAde/Dense", TapeKind::MicroAde, TextShape::Dense},
      {"MicroAde/ShortLines", TapeKind::MicroAde, TextShape::ShortLines},
      {"MicroAde/LongLines", TapeKind::MicroAde, TextShape::LongLines},
      {"MicroAde/ControlCodes", TapeKind::MicroAde, TextShape::ControlCodes},
      {"CWMoser/Dense", TapeKind::CWMoser, TextShape::Dense},
      {"CWMoser/ShortLines", TapeKind::CWMoser, TextShape::ShortLines},
      {"CWMoser/LongLines", TapeKind::CWMoser, TextShape::LongLines},
      {"CWMoser/ControlCodes", TapeKind::CWMoser, TextShape::ControlCodes},
  };
  return all;
}

std::vector<std::uint8_t> MakeDump(TapeKind kind, TextShape shape, std::size_t size) {
  // The lower bound leaves room for the opening bytes of either builder.
  if (size < 4 || size > kJuniorBufferSize) throw std::invalid_argument("dump size out of range");
  return kind == TapeKind::MicroAde ? MakeMicroAde(shape, size) : MakeCWMoser(shape, size);
}

}  // namespace vellmor::bench
