// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "line_ending.h"
#include "tape_text.h"

namespace vellmor::text_scan {

// The two ways the texts are taken from a dump, with the same bytes out.
// Scalar goes a byte (or a plain word) at a time and runs everywhere. Vector
// classifies 16 bytes at once into a bit mask of the bytes that are no plain
// text (SSE2, which every x86-64 processor has), so that a line costs a few
// bit operations; where the build has no SSE2 it is the scalar way.
enum class Path { Scalar, Vector };

#if defined(__SSE2__)
inline constexpr bool kVectorBuilt = true;
#else
inline constexpr bool kVectorBuilt = false;
#endif

// MicroAdeText(), CWMoserText() and MicroAdeTextEnd() of tape_text.h, the way
// chosen; those take Path::Vector.
[[nodiscard]] std::string MicroAdeText(Path path, const TapeBuffer& buffer, std::int32_t count,
                                       LineEnding ending, ControlCodes controls);
[[nodiscard]] std::string CWMoserText(Path path, const TapeBuffer& buffer, std::int32_t count,
                                      LineEnding ending, ControlCodes controls);
[[nodiscard]] std::optional<std::size_t> MicroAdeTextEnd(Path path, const std::uint8_t* bytes,
                                                         std::size_t count);

}  // namespace vellmor::text_scan
