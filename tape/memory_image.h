// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record.h"

namespace vellmor::tape {

// The KIM-1 addresses 64 KiB; a record must end within it.
inline constexpr std::size_t kMemorySize = 0x10000;

// Addresses between loaded records that no record loaded.
struct Gap {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  friend bool operator==(const Gap& a, const Gap& b) {
    return a.first == b.first && a.last == b.last;
  }
};

// What a set of records leaves in memory, from the lowest address loaded to
// the highest. A binary dump is an image without an address.
struct MemoryImage {
  std::optional<std::uint16_t> start;  // none for a dump, and when nothing was loaded
  std::vector<std::uint8_t> bytes;
  std::vector<Gap> gaps;  // read as 0x00 in `bytes`

  [[nodiscard]] bool HasAddress() const { return start.has_value() && !bytes.empty(); }
  // The last address loaded; only meaningful when HasAddress().
  [[nodiscard]] std::uint16_t LastAddress() const;
};

enum class RecordChoice {
  GoodOnly,    // records whose checksum held
  DamagedToo,  // also those whose checksum failed (the user asked for them)
};

// Lays the chosen records into memory in their order, a later one over an
// earlier one. Bytes a record would place past $FFFF are not laid.
[[nodiscard]] MemoryImage LayOutRecords(const std::vector<Record>& records, RecordChoice choice);

// True when `size` bytes from `address` do not fit below $10000.
[[nodiscard]] bool RunsPastTop(std::uint16_t address, std::size_t size);

// "$2000", and "$2000-$2FFF" for a range, as every report writes addresses.
[[nodiscard]] std::string AddressText(std::uint16_t address);
[[nodiscard]] std::string RangeText(std::uint16_t first, std::uint16_t last);
// "[$2000-$2FFF]" for an image with an address, "" otherwise.
[[nodiscard]] std::string OriginText(const MemoryImage& image);

}  // namespace vellmor::tape
