// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

#include "record.h"

namespace vellmor::tape {

// Two complete records are copies when they have the same ID, address and
// length (the same program saved twice, or several digitisations of one
// tape) and their data agree; a damaged record is a copy of a good one when
// it agrees outside its doubtful bytes (see ReadsAsCopyOf), and two damaged
// ones are copies whatever they read. Two good records that differ are two
// programs.
[[nodiscard]] bool AreCopies(const Record& a, const Record& b);

// True when `other` (damaged, or torn: as far as it goes) may be a copy of
// the good record `good`: the same ID and address, no longer, and every
// byte it read without doubt the same as the good one's.
[[nodiscard]] bool ReadsAsCopyOf(const Record& other, const Record& good);

// How the record of a set of copies came to be.
enum class MadeBy {
  Alone,     // it had no copy
  GoodCopy,  // the surest copy whose checksum held
  Vote,      // each byte voted on across the copies (good or not, as its checksum says)
};

struct CopySet {
  Record record;
  std::vector<std::size_t> copies;  // indices of the records it was made from
  MadeBy madeBy = MadeBy::Alone;
};

// One set for each group of copies, in the order each first appears; a torn
// record is always alone. A vote weighs each byte by its confidence; a byte
// the copies disagree on is doubtful when the winner has too little of the
// weight, or when only two copies voted (two cannot outvote each other).
[[nodiscard]] std::vector<CopySet> GroupCopies(const std::vector<Record>& records);

// The records of GroupCopies().
[[nodiscard]] std::vector<Record> MergeCopies(const std::vector<Record>& records);

}  // namespace vellmor::tape
