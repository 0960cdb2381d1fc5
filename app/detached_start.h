// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "unique_fd.h"

namespace vellmor {

// A program started with StartDetached().
struct DetachedStart {
  int error = 0;  // the errno that refused the start; 0 when it runs
  // Becomes readable when the program ends: a report for ReadEndReport().
  // Nobody has to read it; closing it costs the program nothing.
  UniqueFd endReport;
};

// Starts `program` (a path; no search, no shell) with `arguments`, detached:
// the child keeps the program's working folder and environment, runs on after
// we exit, and is never waited for by us. What it prints on standard error
// still reaches ours, and its first few KiB are kept for the end report.
// Waits only for the start itself (e.g. EACCES for a file without execute
// permission), never for the program.
[[nodiscard]] DetachedStart StartDetached(const QString& program, const QStringList& arguments);

// How a detached program ended.
struct EndReport {
  bool failed = false;  // a failure status, or ended by a signal
  QString printed;      // the start of what it printed on standard error
};

// Reads the report once `fd` is readable; nothing when none came (the
// watcher was gone, or the report was cut short).
[[nodiscard]] std::optional<EndReport> ReadEndReport(int fd);

}  // namespace vellmor
