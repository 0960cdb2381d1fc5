// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace vellmor {

// Maps a line ending to its bytes, as a view of a literal that never dangles.
enum class LineEnding { CrLf, Lf };

[[nodiscard]] constexpr std::string_view LineEndingBytes(LineEnding ending) {
  return ending == LineEnding::CrLf ? std::string_view("\r\n") : std::string_view("\n");
}

}  // namespace vellmor
