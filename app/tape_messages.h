#pragma once

#include <cstddef>
#include <vector>

#include <QString>

#include "memory_image.h"
#include "record.h"

// What the window says about a tape that is not a plain dump: its faults,
// its records and the questions it asks before loading damaged data.
namespace vellmor::window {

// "Tape file NAME is larger than LIMIT bytes", as for a dump.
[[nodiscard]] QString TooLargeMessage(const QString& name, std::size_t limit);

// A paper tape with faults: the first fault, and whether to load anyway.
[[nodiscard]] QString PaperTapeFaultQuestion(const QString& name,
                                             const std::vector<tape::Fault>& faults);
// A tape of which not one record could be read, with its first fault.
[[nodiscard]] QString NothingReadMessage(const QString& name,
                                         const std::vector<tape::Fault>& faults);

// "Gap $2400-$24FF never loaded, read as $00"
[[nodiscard]] QString GapLine(const tape::Gap& gap);

}  // namespace vellmor::window
