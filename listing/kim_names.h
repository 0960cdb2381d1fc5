// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellmor::listing {

// An address of the KIM-1's own: a monitor routine, an I/O or timer
// register, a vector or a tape parameter.
struct KimName {
  const char* name;
  std::uint16_t address;
  int size;  // 2 for the vectors, whose high byte is NAME+1
  const char* meaning;
};

// The KIM-1 name for `address`, when it has one.
[[nodiscard]] const KimName* KimNameAt(std::uint16_t address);

// The operand text for `address` by a KIM-1 name: "OUTCH", or "NMIV+1" for
// a vector's high byte; none when the address has no name.
[[nodiscard]] std::optional<std::string> KimOperand(std::uint16_t address);

}  // namespace vellmor::listing
