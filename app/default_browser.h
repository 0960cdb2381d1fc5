// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace vellmor {

// The user's web browser, found the way a Linux desktop finds it.
struct BrowserCommand {
  QString Browser;     // executable path; empty when nothing was found
  QStringList Params;  // the rest of its registered command line, word by word (a pattern such as "%u")
};

// In this order: the desktop's default for text/html (xdg-mime, then the Exec
// line of that desktop entry under the XDG data folders); else xdg-open; else
// the first well-known browser on PATH. Reads PATH and the XDG variables at
// call time and runs no shell.
[[nodiscard]] BrowserCommand FindDefaultBrowser();

// The words of a desktop entry's Exec value, with its quoting rules applied.
[[nodiscard]] QStringList SplitExecLine(const QString& exec);

}  // namespace vellmor
