// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include <QString>

namespace vellmor {

// The bytes of a path chosen in a file dialog. Qt shows a name that is not
// valid UTF-8 with U+FFFD in place of its bad bytes, and encoding that back
// would name another file, or none; so each part of the path that holds
// U+FFFD is looked up among its folder's entries by the way Qt shows them.
// Nothing when two entries there look alike: either could be the one the
// user saw, and guessing could read or replace the wrong file.
[[nodiscard]] std::optional<std::string> LocalPath(const QString& path);

}  // namespace vellmor
