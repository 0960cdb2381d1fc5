// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>

namespace vellmor {

// The help page's name, which Help hands the browser when the folder the
// program was started in holds it.
inline const QString kHelpPageName = QStringLiteral("vellmor.html");

// Where the page installed with this program is: <prefix>/share/doc/vellmor/
// vellmor.html for <prefix>/bin/vellmor. The build puts a copy at the same
// place in the build tree, so a program run from there finds it too.
[[nodiscard]] QString InstalledHelpPage();

// What Help hands the browser: "vellmor.html" when `startFolder` holds it,
// else `installedPage` as an absolute path when it exists, else nothing.
[[nodiscard]] std::optional<QString> HelpPageArgument(const QString& startFolder,
                                                      const QString& installedPage);

}  // namespace vellmor
