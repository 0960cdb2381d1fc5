#pragma once

#include <optional>

#include <QString>

class TMainform;

// Shows the window as the program does and waits until it is active: its
// first activation is what resets it.
void ShowActivated(TMainform& form);

// Root passes every permission check, so a case that needs a refusal runs
// once more as user and group 65534, in a copy of this test program that
// such a user may execute. `testFunction` may carry a data tag
// ("name:tag"). Nothing when that run passed, otherwise its output.
[[nodiscard]] std::optional<QString> FailureAsNobody(const QString& testFunction);
