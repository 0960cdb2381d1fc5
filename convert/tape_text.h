// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line_ending.h"

namespace vellmor {

// The largest dump there is: a KIM-1 addresses 64 KiB.
inline constexpr std::size_t kJuniorBufferSize = 65536;
using TapeBuffer = std::array<std::uint8_t, kJuniorBufferSize>;

enum class TapeKind { NotText, MicroAde, CWMoser };

// Which control codes reach the text. Assemblers read the column a TAB leads
// to, so a user may want TABs kept; every other control code is always dropped.
enum class ControlCodes { DropAll, KeepTab };

// Looks at the first two bytes of the buffer and nothing else.
[[nodiscard]] TapeKind DetectTapeKind(const TapeBuffer& buffer);
// The same for bytes outside the buffer; missing bytes read as 0x00.
[[nodiscard]] TapeKind DetectTapeKind(const std::uint8_t* bytes, std::size_t count);

// The text file's bytes from the first `count` bytes of the buffer: each
// line's characters as they are, then the line ending.
//
// Micro Ade: from offset 3, lines end in 0x0D followed by two skipped bytes;
// "@" ends the text, and so does the end of the data.
[[nodiscard]] std::string MicroAdeText(const TapeBuffer& buffer, std::int32_t count,
                                       LineEnding ending,
                                       ControlCodes controls = ControlCodes::DropAll);

// Where the "@" that ends a Micro Ade text stands (an offset into `bytes`),
// walking the lines as MicroAdeText() does; nothing when the data end first.
[[nodiscard]] std::optional<std::size_t> MicroAdeTextEnd(const std::uint8_t* bytes,
                                                         std::size_t count);

// CW Moser: from offset 2, the last character of a line has bit 7 set and is
// followed by two skipped bytes. An unterminated tail is not text.
[[nodiscard]] std::string CWMoserText(const TapeBuffer& buffer, std::int32_t count,
                                      LineEnding ending,
                                      ControlCodes controls = ControlCodes::DropAll);

// The file name as the messages show it: after the last "\", "/" or ":".
[[nodiscard]] std::string NamePart(std::string_view path);

// The kind in a few words for lists: "Micro Ade text", "CW Moser text", "not text".
[[nodiscard]] std::string TapeKindText(TapeKind kind);

// The line that reports a loaded dump, e.g. "Tape file = a.bin, Size =7 is a CW Moser text file".
[[nodiscard]] std::string TapeInfoLine(TapeKind kind, std::string_view name, std::int32_t size);

}  // namespace vellmor
