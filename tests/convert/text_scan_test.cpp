// SPDX-License-Identifier: MIT
// The vector scan against the scalar one: every dump below must give the
// same bytes both ways, for both layouts, both line endings and both
// settings for control codes, and the same end of a Micro Ade text. The
// dumps aim at the vector scan's edges: lines and line ends across the
// 16-byte blocks, every byte value, and the last 32 bytes, which it leaves
// to the scalar tail.
#include "text_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vellmor::text_scan {
namespace {

struct Dump {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

void PrintTo(const Dump& dump, std::ostream* out) { *out << dump.name; }

std::vector<std::uint8_t> Marked(TapeKind kind, std::vector<std::uint8_t> body) {
  std::vector<std::uint8_t> bytes =
      kind == TapeKind::MicroAde ? std::vector<std::uint8_t>{0x0D, 0x00, 0x00}
                                 : std::vector<std::uint8_t>{0x10, 0x00};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Lines of `length` characters, each ended as the layout ends lines, over
// all of memory: with lengths 0 to 40 the ends fall on every offset of a block.
std::vector<std::uint8_t> Lines(TapeKind kind, std::size_t length) {
  std::vector<std::uint8_t> body;
  while (body.size() + length + 3 < kJuniorBufferSize - 3) {
    for (std::size_t at = 0; at < length; ++at) body.push_back(static_cast<std::uint8_t>('A' + at % 26));
    if (kind == TapeKind::MicroAde) {
      body.insert(body.end(), {0x0D, 0x00, 0x14});
    } else if (length == 0) {
      body.insert(body.end(), {0x80, 0x00, 0x14});  // the last character is a NUL: an empty line
    } else {
      body.back() |= 0x80;
      body.insert(body.end(), {0x00, 0x14});
    }
  }
  return Marked(kind, body);
}

// Random bytes drawn from `alphabet`, fixed seed.
std::vector<std::uint8_t> Random(TapeKind kind, std::size_t size, std::uint32_t seed,
                                 const std::vector<std::uint8_t>& alphabet) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::vector<std::uint8_t> body(size);
  for (std::uint8_t& byte : body) byte = alphabet[pick(random)];
  return Marked(kind, body);
}

std::vector<std::uint8_t> EveryByte() {
  std::vector<std::uint8_t> all;
  for (int value = 0; value < 256; ++value) all.push_back(static_cast<std::uint8_t>(value));
  return all;
}

// Mostly text, with line ends, TABs, other control codes, "@" and bytes
// with bit 7 set sprinkled in.
std::vector<std::uint8_t> TextLike() {
  std::vector<std::uint8_t> alphabet;
  for (int ch = 'A'; ch <= 'Z'; ++ch) alphabet.push_back(static_cast<std::uint8_t>(ch));
  alphabet.insert(alphabet.end(), {' ', ' ', ' ', ';', '$', '#', 0x0D, 0x0D, 0x09, 0x00, 0x1F,
                                   0x7F, 0x80, 0xC1, 0xFF});
  return alphabet;
}

std::vector<Dump> Dumps() {
  std::vector<Dump> dumps;
  for (const TapeKind kind : {TapeKind::MicroAde, TapeKind::CWMoser}) {
    const std::string layout = kind == TapeKind::MicroAde ? "MicroAde" : "CWMoser";
    for (std::size_t length = 0; length <= 40; ++length) {
      dumps.push_back({layout + "Lines" + std::to_string(length), Lines(kind, length)});
    }
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      // Sizes that leave every length of tail, from a few bytes to all of memory.
      const std::size_t size = seed <= 6 ? 29 + seed * 7 : kJuniorBufferSize - 3 - seed;
      dumps.push_back({layout + "EveryByte" + std::to_string(seed), Random(kind, size, seed, EveryByte())});
      dumps.push_back({layout + "TextLike" + std::to_string(seed), Random(kind, size, seed, TextLike())});
    }
    // Every byte value in order, so that each takes every place in a block.
    std::vector<std::uint8_t> ascending;
    for (int round = 0; round < 17; ++round) {
      for (int value = 0; value < 256; ++value) {
        if (value != '@') ascending.push_back(static_cast<std::uint8_t>(value));
      }
    }
    dumps.push_back({layout + "AscendingBytes", Marked(kind, ascending)});
  }
  // A text end in every place of a block, after lines that cross blocks.
  for (std::size_t at = 0; at < 48; ++at) {
    std::vector<std::uint8_t> body(100 + at, 'X');
    body[17] = 0x0D;
    body[41] = 0x0D;
    body[100 + at - 1] = '@';
    body.insert(body.end(), 40, 'Y');
    dumps.push_back({"MicroAdeTextEnd" + std::to_string(at), Marked(TapeKind::MicroAde, body)});
  }
  // A line end in the bytes another one skips (one or two bytes after it), in
  // every place of a block, with the text end right behind: a walk that took
  // the skipped line end would pass the "@".
  for (std::size_t at = 0; at < 32; ++at) {
    for (const std::size_t gap : {1, 2}) {
      std::vector<std::uint8_t> body(at, 'X');
      body.insert(body.end(), {0x0D, 'x', 'x', '@'});
      body[at + gap] = 0x0D;
      body.insert(body.end(), 40, 'Y');
      dumps.push_back({"MicroAdeSkippedLineEnd" + std::to_string(gap) + "At" + std::to_string(at),
                       Marked(TapeKind::MicroAde, body)});
    }
  }
  // "@" in the two bytes after a line end, which are skipped, not read.
  dumps.push_back({"MicroAdeAtAfterLineEnd",
                   Marked(TapeKind::MicroAde, std::vector<std::uint8_t>(
                                                  {'A', 0x0D, '@', '@', 'B', 'C', 'D', 'E', 'F',
                                                   'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 0x0D,
                                                   0x0D, '@', 'O', 'P', 'Q', 'R', 'S', 'T', 'U',
                                                   'V', 'W', 'X', 'Y', 'Z', '1', '2', '3', '4'}))});
  return dumps;
}

// "" when the two texts are the same, else where they part: a failure names
// the place instead of printing two texts of up to 64 KiB.
std::string Difference(const std::string& vector, const std::string& scalar) {
  if (vector == scalar) return "";
  const std::size_t shorter = std::min(vector.size(), scalar.size());
  std::size_t at = 0;
  while (at < shorter && vector[at] == scalar[at]) ++at;
  const auto around = [at](const std::string& text) {
    return ::testing::PrintToString(text.substr(at > 8 ? at - 8 : 0, 24));
  };
  return "sizes " + std::to_string(vector.size()) + " and " + std::to_string(scalar.size()) +
         ", first difference at byte " + std::to_string(at) + ": vector " + around(vector) +
         ", scalar " + around(scalar);
}

class VectorScan : public ::testing::TestWithParam<Dump> {};

TEST_P(VectorScan, GivesTheScalarBytes) {
  if (!kVectorBuilt) GTEST_SKIP() << "no vector scan in this build";
  const std::vector<std::uint8_t>& bytes = GetParam().bytes;
  ASSERT_LE(bytes.size(), kJuniorBufferSize);
  TapeBuffer buffer{};
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  // Every count near the end of the data too, where the scalar tail takes over.
  std::vector<std::int32_t> counts{static_cast<std::int32_t>(bytes.size())};
  for (std::int32_t less = 1; less <= 40; ++less) {
    if (less < static_cast<std::int32_t>(bytes.size())) {
      counts.push_back(static_cast<std::int32_t>(bytes.size()) - less);
    }
  }
  for (const std::int32_t count : counts) {
    for (const LineEnding ending : {LineEnding::CrLf, LineEnding::Lf}) {
      for (const ControlCodes controls : {ControlCodes::DropAll, ControlCodes::KeepTab}) {
        SCOPED_TRACE("count " + std::to_string(count) +
                     (ending == LineEnding::Lf ? ", LF" : ", CR LF") +
                     (controls == ControlCodes::KeepTab ? ", TABs kept" : ""));
        ASSERT_EQ(Difference(MicroAdeText(Path::Vector, buffer, count, ending, controls),
                             MicroAdeText(Path::Scalar, buffer, count, ending, controls)),
                  "")
            << "as Micro Ade";
        ASSERT_EQ(Difference(CWMoserText(Path::Vector, buffer, count, ending, controls),
                             CWMoserText(Path::Scalar, buffer, count, ending, controls)),
                  "")
            << "as CW Moser";
      }
    }
    const auto size = static_cast<std::size_t>(count);
    ASSERT_EQ(MicroAdeTextEnd(Path::Vector, bytes.data(), size),
              MicroAdeTextEnd(Path::Scalar, bytes.data(), size))
        << "count " << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Dumps, VectorScan, ::testing::ValuesIn(Dumps()),
                         [](const auto& info) { return info.param.name; });

// The scan's result itself, on a line that crosses a block and a text end
// right after the last whole block.
TEST(VectorScan, CutsLinesAndStopsAtTheTextEnd) {
  TapeBuffer buffer{};
  const std::string lineEnd("\r\0\0", 3);
  const std::string dump = lineEnd + std::string(20, 'a') + lineEnd +
                           std::string(30, 'b') + "\t\x01" + "c@" + std::string(40, 'd');
  std::copy(dump.begin(), dump.end(), buffer.begin());
  const auto count = static_cast<std::int32_t>(dump.size());
  for (const Path path : {Path::Scalar, Path::Vector}) {
    EXPECT_EQ(MicroAdeText(path, buffer, count, LineEnding::CrLf, ControlCodes::KeepTab),
              std::string(20, 'a') + "\r\n" + std::string(30, 'b') + "\tc\r\n");
    EXPECT_EQ(MicroAdeTextEnd(path, buffer.data(), dump.size()), dump.find('@'));
  }
}

}  // namespace
}  // namespace vellmor::text_scan
