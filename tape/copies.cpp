// SPDX-License-Identifier: MIT
#include "copies.h"

#include <algorithm>
#include <array>

#include "cassette_format.h"
#include "checksum_repair.h"

namespace vellmor::tape {
namespace {

// Below this share of the weight, a voted byte is still doubtful.
constexpr float kDoubtLimit = 0.35f;
// Even a byte read with no confidence at all has a say, a small one.
constexpr float kLeastWeight = 0.01f;

float Weight(const Record& copy, std::size_t offset) {
  const float confidence = offset < copy.confidence.size() ? copy.confidence[offset] : 1.0f;
  return std::max(confidence, kLeastWeight);
}

double MeanConfidence(const Record& record) {
  if (record.confidence.empty()) return 1.0;
  double sum = 0.0;
  for (const float c : record.confidence) sum += c;
  return sum / static_cast<double>(record.confidence.size());
}

Record Vote(const std::vector<const Record*>& copies) {
  Record merged = *copies.front();
  merged.doubts.clear();
  for (std::size_t offset = 0; offset < merged.data.size(); ++offset) {
    std::array<float, 256> weights{};
    float total = 0.0f;
    for (const Record* copy : copies) {
      const float weight = Weight(*copy, offset);
      weights[copy->data[offset]] += weight;
      total += weight;
    }
    const auto winner = std::max_element(weights.begin(), weights.end());
    merged.data[offset] = static_cast<std::uint8_t>(winner - weights.begin());
    const float share = *winner / total;
    if (offset < merged.confidence.size()) merged.confidence[offset] = share;
    const bool disagreed = share < 1.0f;
    if (share < kDoubtLimit || (disagreed && copies.size() == 2)) {
      // Report the doubt where the first copy holds the byte.
      const Record& first = *copies.front();
      double seconds = first.origin.startSeconds;
      for (const DoubtfulByte& doubt : first.doubts) {
        if (doubt.offset == offset) seconds = doubt.seconds;
      }
      DoubtfulByte doubt{offset, seconds, share};
      // What the other copies read there, likeliest first: what a repair by
      // the checksum tries when the vote alone does not meet it.
      std::vector<std::uint8_t> others;
      for (int value = 0; value < 256; ++value) {
        if (weights[value] > 0.0f && value != merged.data[offset]) {
          others.push_back(static_cast<std::uint8_t>(value));
        }
      }
      std::stable_sort(others.begin(), others.end(),
                       [&](std::uint8_t a, std::uint8_t b) { return weights[a] > weights[b]; });
      doubt.alternatives = std::move(others);
      merged.doubts.push_back(std::move(doubt));
    }
  }
  // Any copy's checksum as read may be the intact one.
  const std::uint16_t computed = CassetteChecksum(merged.address, merged.data);
  merged.checksumGood = false;
  merged.repairs.clear();
  merged.checksumRepaired = false;
  for (const Record* copy : copies) {
    if (copy->complete && copy->checksum == computed) {
      merged.checksum = computed;
      merged.checksumGood = true;
    }
  }
  // The vote and the sum together: where the copies disagree, the sum may
  // tell which reading is right (never more than one combination, and the
  // repair is named in every report).
  if (!merged.checksumGood) {
    Record repaired = merged;
    if (RepairWithChecksum(repaired)) merged = std::move(repaired);
  }
  return merged;
}

}  // namespace

bool ReadsAsCopyOf(const Record& other, const Record& good) {
  if (other.id != good.id || other.address != good.address) return false;
  if (other.data.size() > good.data.size()) return false;
  std::vector<bool> doubted(other.data.size(), false);
  for (const DoubtfulByte& doubt : other.doubts) {
    if (doubt.offset < doubted.size()) doubted[doubt.offset] = true;
  }
  for (std::size_t offset = 0; offset < other.data.size(); ++offset) {
    if (!doubted[offset] && other.data[offset] != good.data[offset]) return false;
  }
  return true;
}

bool AreCopies(const Record& a, const Record& b) {
  if (a.id != b.id || a.address != b.address || a.data.size() != b.data.size()) return false;
  if (!a.complete || !b.complete) return false;
  if (a.data == b.data) return true;
  if (a.checksumGood && b.checksumGood) return false;  // two programs
  // A damaged record is a copy of a good one only where it could be: what
  // it read with certainty must agree, else it is another program.
  if (a.checksumGood) return ReadsAsCopyOf(b, a);
  if (b.checksumGood) return ReadsAsCopyOf(a, b);
  return true;
}

std::vector<CopySet> GroupCopies(const std::vector<Record>& records) {
  std::vector<CopySet> sets;
  std::vector<bool> taken(records.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (taken[i]) continue;
    CopySet set;
    set.copies.push_back(i);
    for (std::size_t j = i + 1; j < records.size(); ++j) {
      if (taken[j]) continue;
      const bool copyOfAll = std::all_of(set.copies.begin(), set.copies.end(), [&](std::size_t k) {
        return AreCopies(records[k], records[j]);
      });
      if (copyOfAll) {
        set.copies.push_back(j);
        taken[j] = true;
      }
    }
    if (set.copies.size() == 1) {
      set.record = records[i];
      sets.push_back(std::move(set));
      continue;
    }
    // The surest good copy wins outright.
    const Record* best = nullptr;
    std::vector<const Record*> copies;
    for (const std::size_t k : set.copies) {
      const Record* copy = &records[k];
      copies.push_back(copy);
      if (copy->checksumGood && (!best || MeanConfidence(*copy) > MeanConfidence(*best))) {
        best = copy;
      }
    }
    set.madeBy = best ? MadeBy::GoodCopy : MadeBy::Vote;
    set.record = best ? *best : Vote(copies);
    sets.push_back(std::move(set));
  }
  return sets;
}

std::vector<Record> MergeCopies(const std::vector<Record>& records) {
  std::vector<Record> merged;
  for (CopySet& set : GroupCopies(records)) merged.push_back(std::move(set.record));
  return merged;
}

}  // namespace vellmor::tape
