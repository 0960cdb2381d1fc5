// SPDX-License-Identifier: MIT
#include "cassette_format.h"

namespace vellmor::tape {

// Gives the timing and the character sequence of a cassette record. The two public character
// functions differ only in the checksum they choose, and both pass it to CharactersWithChecksum,
// which lays out the whole record. The speed changes only how many half-cycles fill a third of a
// bit, with Normal as the fallback for a value outside the enumeration.
ThirdLength ThirdLengthAt(TapeSpeed speed) {
  switch (speed) {
    case TapeSpeed::Normal: return {18, 12};  // 9 cycles high, 6 cycles low
    case TapeSpeed::Hypertape2: return {9, 6};
    case TapeSpeed::Hypertape3: return {6, 4};
    case TapeSpeed::Hypertape6: return {3, 2};  // 1.5 cycles high, 1 cycle low
  }
  return {18, 12};
}

std::uint16_t CassetteChecksum(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  // The address counts as two separate bytes: $2010 with the data $01 $02 gives $10 + $20 + $03 =
  // $33. The sum is cut to 16 bits only at the end, so a large one wraps.
  unsigned sum = (address & 0xFFu) + (address >> 8);
  for (const std::uint8_t byte : data) sum += byte;
  return static_cast<std::uint16_t>(sum);
}

std::optional<int> HexValue(std::uint8_t character) {
  // The loader ignores bit 7.
  const int c = character & 0x7F;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

namespace {

std::vector<std::uint8_t> CharactersWithChecksum(const Record& record, std::uint16_t checksum);

}  // namespace

std::vector<std::uint8_t> CassetteCharacters(const Record& record) {
  return CharactersWithChecksum(record, CassetteChecksum(record.address, record.data));
}

std::vector<std::uint8_t> CassetteCharactersAsRead(const Record& record) {
  // A good record has its sum worked out afresh; only a damaged one keeps the stored value, which
  // then still disagrees with its data.
  return CharactersWithChecksum(record, record.checksumGood ? CassetteChecksum(record.address, record.data)
                                                            : record.checksum);
}

namespace {

std::vector<std::uint8_t> CharactersWithChecksum(const Record& record, std::uint16_t checksum) {
  std::vector<std::uint8_t> characters(kLeadingSyns, kSyn);
  const auto hexPair = [&characters](std::uint8_t byte) {
    characters.push_back(static_cast<std::uint8_t>(HexDigit(byte >> 4)));
    characters.push_back(static_cast<std::uint8_t>(HexDigit(byte)));
  };
  characters.reserve(kLeadingSyns + 12 + 2 * record.data.size());
  characters.push_back(kRecordStart);
  hexPair(record.id);
  // The address goes low byte first, $2010 as "10" then "20", and the checksum below keeps the
  // same order. Within a byte the high digit comes first.
  hexPair(static_cast<std::uint8_t>(record.address & 0xFF));
  hexPair(static_cast<std::uint8_t>(record.address >> 8));
  for (const std::uint8_t byte : record.data) hexPair(byte);
  characters.push_back(kDataEnd);
  hexPair(static_cast<std::uint8_t>(checksum & 0xFF));
  hexPair(static_cast<std::uint8_t>(checksum >> 8));
  characters.push_back(kEot);
  characters.push_back(kEot);
  return characters;
}

}  // namespace

}  // namespace vellmor::tape
