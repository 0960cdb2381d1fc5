// SPDX-License-Identifier: MIT
#include "checksum_repair.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cassette_format.h"
#include "memory_image.h"
#include "recording_time.h"

namespace vellmor::tape {
namespace {

// Beyond this many unknowns the combinations that happen to meet a 16-bit
// sum become too many to trust the one found.
constexpr std::size_t kMostUnknowns = 6;
// Values tried per unknown byte: the one read and its likeliest others.
constexpr std::size_t kValuesTried = 5;
// A record with more doubtful bytes than that (a tape with dropouts) is
// repaired only from its least sure ones, changing one or two of them: the
// 264 readings this tries meet a 16-bit sum by chance far more rarely than
// the 15,625 of six unknowns tried every way.
constexpr std::size_t kMostChangedOfMany = 2;
// Trying only some of the doubtful bytes takes the others as read right.
// With more than twice as many doubtful bytes as are tried, several of the
// others are often wrong too, and a reading that meets the sum is chance:
// in 54 readings of worn recordings of 2 KiB (all three speeds), two such
// "repairs" (of records with 34 and 43 doubtful bytes) left 4 and 9 bytes
// wrong under a good checksum, and none put a record right.
constexpr std::size_t kMostDoubtsOfMany = 2 * kMostUnknowns;

// One byte the repair may change: where it is and the values to try, the
// one read first.
struct Unknown {
  bool inChecksum = false;
  std::size_t offset = 0;
  double seconds = 0.0;
  double confidence = 0.0;
  std::vector<std::uint8_t> values;
};

Unknown UnknownOf(const DoubtfulByte& doubt, std::uint8_t read, bool inChecksum) {
  Unknown unknown{inChecksum, doubt.offset, doubt.seconds, doubt.confidence, {read}};
  for (const std::uint8_t value : doubt.alternatives) {
    if (unknown.values.size() == kValuesTried) break;
    if (value != read) unknown.values.push_back(value);
  }
  return unknown;
}

// A repaired byte is no longer in doubt: the sum settled it, and it is
// reported as repaired instead. The doubtful bytes the repair kept as read
// stay doubtful (and the checksum's doubts stay, to say where it stood).
void ForgetRepairedDoubts(Record& record) {
  for (const RepairedByte& repair : record.repairs) {
    record.doubts.erase(std::remove_if(record.doubts.begin(), record.doubts.end(),
                                       [&](const DoubtfulByte& d) { return d.offset == repair.offset; }),
                        record.doubts.end());
  }
}

}  // namespace

bool RepairWithChecksum(Record& record) {
  if (!record.complete || record.checksumGood) return false;
  if (record.doubts.empty() && record.checksumDoubts.empty()) return false;
  const std::uint16_t sum = CassetteChecksum(record.address, record.data);

  // One doubtful byte, the checksum read well: the difference is the byte,
  // when it is among the values the byte may have.
  if (record.doubts.size() == 1 && record.checksumDoubts.empty()) {
    const DoubtfulByte& doubt = record.doubts.front();
    const std::uint8_t read = record.data[doubt.offset];
    const auto value = static_cast<std::uint16_t>(record.checksum - (sum - read));
    if (value > 0xFF) return false;
    // The decoder's alternatives keep what it read with certainty (a clean
    // digit); a difference outside them says another byte is wrong instead.
    const std::vector<std::uint8_t>& others = doubt.alternatives;
    if (std::find(others.begin(), others.end(), value) == others.end()) return false;
    record.repairs.push_back({doubt.offset, doubt.seconds, read});
    record.data[doubt.offset] = static_cast<std::uint8_t>(value);
    record.checksumGood = true;
    ForgetRepairedDoubts(record);
    return true;
  }

  std::vector<Unknown> unknowns;
  for (const DoubtfulByte& doubt : record.doubts) {
    unknowns.push_back(UnknownOf(doubt, record.data[doubt.offset], false));
  }
  for (const DoubtfulByte& doubt : record.checksumDoubts) {
    const auto read = static_cast<std::uint8_t>(record.checksum >> (8 * doubt.offset));
    unknowns.push_back(UnknownOf(doubt, read, true));
  }
  if (unknowns.size() > kMostDoubtsOfMany) return false;
  std::size_t mostChanged = unknowns.size();
  if (unknowns.size() > kMostUnknowns) {
    std::stable_sort(unknowns.begin(), unknowns.end(),
                     [](const Unknown& a, const Unknown& b) { return a.confidence < b.confidence; });
    unknowns.resize(kMostUnknowns);
    mostChanged = kMostChangedOfMany;
  }

  // Every combination, as an odometer over the values tried.
  std::vector<std::size_t> choice(unknowns.size(), 0);
  std::vector<std::size_t> found;
  int fits = 0;
  for (;;) {
    const auto changed = static_cast<std::size_t>(
        std::count_if(choice.begin(), choice.end(), [](std::size_t c) { return c != 0; }));
    std::uint16_t dataSum = sum;
    std::uint16_t checksum = record.checksum;
    for (std::size_t i = 0; i < unknowns.size(); ++i) {
      const Unknown& unknown = unknowns[i];
      const std::uint8_t value = unknown.values[choice[i]];
      if (unknown.inChecksum) {
        const int shift = 8 * static_cast<int>(unknown.offset);
        checksum = static_cast<std::uint16_t>((checksum & ~(0xFF << shift)) | value << shift);
      } else {
        dataSum = static_cast<std::uint16_t>(dataSum - unknown.values[0] + value);
      }
    }
    if (changed <= mostChanged && dataSum == checksum && ++fits == 1) found = choice;
    if (fits > 1) return false;  // two readings fit: the sum alone cannot tell which
    std::size_t i = 0;
    while (i < choice.size() && ++choice[i] == unknowns[i].values.size()) choice[i++] = 0;
    if (i == choice.size()) break;
  }
  if (fits != 1) return false;
  for (std::size_t i = 0; i < unknowns.size(); ++i) {
    const Unknown& unknown = unknowns[i];
    const std::uint8_t value = unknown.values[found[i]];
    if (found[i] == 0) continue;
    if (unknown.inChecksum) {
      const int shift = 8 * static_cast<int>(unknown.offset);
      record.checksum = static_cast<std::uint16_t>((record.checksum & ~(0xFF << shift)) | value << shift);
      record.checksumRepaired = true;
    } else {
      record.repairs.push_back({unknown.offset, unknown.seconds, record.data[unknown.offset]});
      record.data[unknown.offset] = value;
    }
  }
  std::sort(record.repairs.begin(), record.repairs.end(),
            [](const RepairedByte& a, const RepairedByte& b) { return a.offset < b.offset; });
  record.checksumGood = true;
  ForgetRepairedDoubts(record);
  return true;
}

std::string RepairText(const Record& record) {
  if (record.repairs.empty() && !record.checksumRepaired) return "";
  std::string text = "checksum good after repairing ";
  if (!record.repairs.empty()) {
    text += record.repairs.size() == 1 ? "1 byte: " : std::to_string(record.repairs.size()) + " bytes: ";
    for (std::size_t i = 0; i < record.repairs.size(); ++i) {
      const RepairedByte& repair = record.repairs[i];
      if (i > 0) text += ", ";
      text += AddressText(static_cast<std::uint16_t>(record.address + repair.offset)) + " " +
              AtRecordingTime(repair.seconds);
    }
  }
  if (record.checksumRepaired) {
    if (!record.repairs.empty()) text += "; and ";
    const double at = record.checksumDoubts.empty() ? record.origin.endSeconds
                                                    : record.checksumDoubts.front().seconds;
    text += "the checksum " + AtRecordingTime(at);
  }
  return text;
}

}  // namespace vellmor::tape
