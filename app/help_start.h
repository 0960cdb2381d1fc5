// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class QObject;

namespace vellmor {

// The browser's arguments: the words its desktop entry gives after the
// program, with the page where the entry's file or URL field code (%f %F %u
// %U) stands; other field codes are dropped and "%%" is a "%". An entry
// without such a code gets the page as its last word. Snap and Flatpak
// entries start with words of their own ("env VAR=... /snap/bin/firefox
// %u", "flatpak run ... @@u %u @@"), which must stay as they are.
[[nodiscard]] QStringList BrowserArguments(const QStringList& pattern, const QString& page);

// What the user is shown of an opener's complaint: its first line or two
// that say what went wrong. The shell's diagnostics about lines of a
// launcher script (a test that Debian's chromium script gets wrong, "NAME:
// not found" for each browser xdg-open tries in vain) would bury that, and
// are shown only when nothing else was said: then the last, which ended the
// script. The whole text still goes to standard error.
[[nodiscard]] QString OpenerComplaint(const QString& printed);

// Opens the help page in the default browser, detached. Throws
// std::runtime_error when there is no browser, no page, or the start is
// refused; calls `openerFailed` with the words to show when the program
// started ends with a failure a moment later (an opener that found no
// browser). `owner` keeps the watch on that end alive.
void StartHelp(QObject* owner, const QString& installedPage,
               const std::function<void(const QString&)>& openerFailed);

}  // namespace vellmor
