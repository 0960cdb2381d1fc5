// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellmor::testing {

// One paper-tape record line as the monitor writes it, without what comes
// before the ";". `checksumError` is added to the correct checksum.
inline std::string RecordLine(std::uint16_t address, const std::vector<std::uint8_t>& data,
                              int checksumError = 0) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = ";";
  unsigned sum = 0;
  const auto put = [&](std::uint8_t byte) {
    line += kDigits[byte >> 4];
    line += kDigits[byte & 0x0F];
  };
  const auto add = [&](std::uint8_t byte) {
    put(byte);
    sum += byte;
  };
  add(static_cast<std::uint8_t>(data.size()));
  add(static_cast<std::uint8_t>(address >> 8));
  add(static_cast<std::uint8_t>(address & 0xFF));
  for (const std::uint8_t byte : data) add(byte);
  sum = (sum + static_cast<unsigned>(checksumError)) & 0xFFFF;
  put(static_cast<std::uint8_t>(sum >> 8));
  put(static_cast<std::uint8_t>(sum & 0xFF));
  return line;
}

// The last record, counting `records` data records.
inline std::string LastRecordLine(std::uint16_t records) { return RecordLine(records, {}); }

}  // namespace vellmor::testing
