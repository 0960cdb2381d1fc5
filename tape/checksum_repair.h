// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "record.h"

namespace vellmor::tape {

// Puts right the few doubtful bytes of a complete recorded record whose
// checksum failed, from what the format itself knows: the 16-bit sum of
// the address and the data. With one doubtful byte and a checksum read
// well, the difference is that byte when it is among the byte's
// alternatives; otherwise each doubtful byte (and
// doubtful checksum byte) tries its likeliest alternatives, and the repair
// is made only when exactly one combination meets the checksum. Of many
// doubtful bytes (seven to twelve) only the six least sure are tried, and at
// most two of them changed; a record with more is not repaired (too many
// of the bytes not tried would be wrong as well). Where two readings meet
// the sum, nothing is guessed. Returns true when it repaired: checksumGood is then set and
// `repairs` (or `checksumRepaired`) says what changed, so no report can
// miss it.
bool RepairWithChecksum(Record& record);

// "checksum good after repairing 2 bytes: $2345 at 0:12.345, $2346 at
// 0:12.360" (or "... after repairing the checksum at 0:12.400"); "" for a
// record that was not repaired.
[[nodiscard]] std::string RepairText(const Record& record);

}  // namespace vellmor::tape
