// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace vellmor {

// Without a display Qt ends the program with an abort (status 134) and
// advice to reinstall it. These answer first, in words, with the converter
// that does the window's job without one.

inline constexpr int kNoDisplayStatus = 2;

// Why there is no display to show the window on, asked before Qt is: a
// platform or display named (QT_QPA_PLATFORM, -platform, -display) is left
// to Qt. Nothing when there is one to try.
[[nodiscard]] std::optional<QString> MissingDisplay(const QStringList& arguments);

// "vellmor: no display for the window (WHY)" and the converter's command
// for `dump` (or any dump, when none was named).
[[nodiscard]] QString NoDisplayMessage(const QString& why, const QString& dump);

// While it lives, a window system that cannot start (a display that does
// not answer) ends the program with NoDisplayMessage() and kNoDisplayStatus
// instead of Qt's abort.
class DisplayStartGuard {
 public:
  explicit DisplayStartGuard(const QString& dump);
  ~DisplayStartGuard();
  DisplayStartGuard(const DisplayStartGuard&) = delete;
  DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;
};

}  // namespace vellmor
