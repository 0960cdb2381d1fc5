// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "hex_text.h"
#include "record.h"

namespace vellmor::tape {

// The characters and sums of a KIM-1 cassette record, shared by the encoder
// and the decoder so that both speak exactly the same format.
inline constexpr std::uint8_t kSyn = 0x16;
inline constexpr std::uint8_t kRecordStart = '*';
inline constexpr std::uint8_t kDataEnd = '/';
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr int kLeadingSyns = 100;

// The two tones, in Hz.
inline constexpr double kHighTone = 3700.0;
inline constexpr double kLowTone = 2400.0;

// How fast a recording runs. Hypertape keeps the bit rule and shortens each
// third of a bit to a few half-cycles of its tone.
enum class TapeSpeed { Normal, Hypertape2, Hypertape3, Hypertape6 };

// How many half-cycles of its tone a third of a bit lasts.
struct ThirdLength {
  int highHalfCycles;
  int lowHalfCycles;
};
[[nodiscard]] ThirdLength ThirdLengthAt(TapeSpeed speed);

// The 16-bit sum the loader checks: SAL, SAH and every data byte; the ID is not in it.
[[nodiscard]] std::uint16_t CassetteChecksum(std::uint16_t address,
                                             const std::vector<std::uint8_t>& data);

// Every character of a record as it goes on tape: the SYNs, `*`, the fields as
// hex pairs, `/`, the checksum and the two EOTs.
[[nodiscard]] std::vector<std::uint8_t> CassetteCharacters(const Record& record);
// The same with a damaged record's checksum as it was read, so that a record
// used in spite of its damage is recorded again as damaged, not made good.
[[nodiscard]] std::vector<std::uint8_t> CassetteCharactersAsRead(const Record& record);

// The value of a digit '0'-'9', 'A'-'F' as the loader reads it (bit 7
// ignored, no lower case), or nothing.
[[nodiscard]] std::optional<int> HexValue(std::uint8_t character);

}  // namespace vellmor::tape
