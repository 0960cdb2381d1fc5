// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellmor::tape {

// Hex as every report and every paper tape writes it: upper-case digits.
[[nodiscard]] inline char HexDigit(int value) { return "0123456789ABCDEF"[value & 0xF]; }

// "0A" for 10.
[[nodiscard]] inline std::string HexByte(std::uint8_t byte) {
  return {HexDigit(byte >> 4), HexDigit(byte)};
}

// The value of a hex digit in either case, as a paper tape may spell it.
[[nodiscard]] inline std::optional<int> HexDigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return std::nullopt;
}

}  // namespace vellmor::tape
