// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "memory_image.h"
#include "record.h"
#include "tape_file.h"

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

// The columns of the record list, and one record's row.
[[nodiscard]] QStringList RecordColumnTitles();
[[nodiscard]] QStringList RecordColumns(const tape::Record& record);
// A record whose checksum failed, or that the recording cut short: the
// doubted bytes with their times, and whether to load anyway.
[[nodiscard]] QString DamagedRecordQuestion(const QString& name, const tape::Record& record);
// A recording without a single record in it.
[[nodiscard]] QString NoRecordFoundMessage(const QString& name);
// A sound file that could not be read, with the reason.
[[nodiscard]] QString RecordingFailureMessage(const QString& name, const QString& reason);

// Every fault and note of the tape, a line each, as the command line tells
// them (without its program's name before a fault), the tape's own file
// called `shownName`.
[[nodiscard]] QStringList AccountLines(const tape::Tape& tape, const QString& shownName);

// "Gap $2400-$24FF never loaded, read as $00"
[[nodiscard]] QString GapLine(const tape::Gap& gap);

}  // namespace vellmor::window
