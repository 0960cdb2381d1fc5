// SPDX-License-Identifier: MIT
#include "memory_image.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vellmor::tape {

// Flattens a list of tape records into one contiguous image and turns addresses into report text.
// LayOutRecords paints the records onto a 64 KiB scratch memory beside a map of loaded addresses,
// cuts out the span from lowest to highest and scans the map for holes. OriginText tests
// HasAddress before it uses start or LastAddress, whose sum would wrap to $FFFF for an empty image
// without a start.
std::uint16_t MemoryImage::LastAddress() const {
  return static_cast<std::uint16_t>(start.value_or(0) + bytes.size() - 1);
}

bool RunsPastTop(std::uint16_t address, std::size_t size) {
  // Summed as size_t, so nothing wraps at 16 bits: one byte from $FFFF gives $10000 and fits, two
  // do not.
  return address + size > kMemorySize;
}

MemoryImage LayOutRecords(const std::vector<Record>& records, RecordChoice choice) {
  std::vector<std::uint8_t> memory(kMemorySize, 0);
  std::vector<bool> loaded(kMemorySize, false);
  std::size_t lowest = kMemorySize;
  std::size_t highest = 0;
  for (const Record& record : records) {
    if (!record.checksumGood && choice == RecordChoice::GoodOnly) continue;
    const std::size_t fitting = std::min(record.data.size(), kMemorySize - record.address);
    // Only an empty record gets here with 0; it must not move lowest or highest.
    if (fitting == 0) continue;
    std::copy_n(record.data.begin(), fitting, memory.begin() + record.address);
    std::fill_n(loaded.begin() + record.address, fitting, true);
    lowest = std::min<std::size_t>(lowest, record.address);
    highest = std::max(highest, record.address + fitting - 1);
  }

  MemoryImage image;
  if (lowest == kMemorySize) return image;
  image.start = static_cast<std::uint16_t>(lowest);
  image.bytes.assign(memory.begin() + lowest, memory.begin() + highest + 1);
  for (std::size_t at = lowest; at <= highest; ++at) {
    if (loaded[at]) continue;
    const std::size_t first = at;
    while (at + 1 <= highest && !loaded[at + 1]) ++at;
    // The byte at highest is loaded, so a gap closes before it.
    image.gaps.push_back({static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(at)});
  }
  return image;
}

std::string AddressText(std::uint16_t address) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "$%04X", static_cast<unsigned>(address));
  return text.data();
}

std::string RangeText(std::uint16_t first, std::uint16_t last) {
  return AddressText(first) + "-" + AddressText(last);
}

std::string OriginText(const MemoryImage& image) {
  if (!image.HasAddress()) return {};
  return "[" + RangeText(*image.start, image.LastAddress()) + "]";
}

}  // namespace vellmor::tape
