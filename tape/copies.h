// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "record.h"

namespace vellmor::tape {

// Two records are copies when they have the same ID, address and length
// (the same program saved twice, or several digitisations of one tape).
[[nodiscard]] bool AreCopies(const Record& a, const Record& b);

// One record for each set of copies, in the order each set first appears:
// a copy whose checksum holds wins; when none does, each byte is voted on
// across the copies, weighted by confidence, and the result's checksum
// decides whether it is good. Records without copies pass unchanged.
[[nodiscard]] std::vector<Record> MergeCopies(const std::vector<Record>& records);

}  // namespace vellmor::tape
