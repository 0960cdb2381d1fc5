// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>
#include <QTemporaryDir>

class TMainform;

// A home folder of the test's own, with a Documents folder in it, made the
// home of this process: the dialogs start there, never in the real user's.
class PrivateHome {
 public:
  // Makes the folder and points HOME and XDG_CONFIG_HOME at it.
  [[nodiscard]] bool Enter();
  [[nodiscard]] QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// The help page as the sources hold it (doc/vellmor.html), or nothing.
[[nodiscard]] QString HelpPageSource();

// Shows the window as the program does and waits until it is active: its
// first activation is what resets it.
void ShowActivated(TMainform& form);

// Root passes every permission check, so a case that needs a refusal runs
// once more as user and group 65534, in a copy of this test program that
// such a user may execute. `testFunction` may carry a data tag
// ("name:tag"). Nothing when that run passed, otherwise its output.
[[nodiscard]] std::optional<QString> FailureAsNobody(const QString& testFunction);
