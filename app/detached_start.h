// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace vellmor {

// Starts `program` (a path; no search, no shell) with `arguments`, detached:
// the child keeps the program's working folder and environment, runs on after
// we exit, and is never waited for. Returns 0 on success, or the errno that
// refused the start (e.g. EACCES for a file without execute permission).
[[nodiscard]] int StartDetached(const QString& program, const QStringList& arguments);

}  // namespace vellmor
