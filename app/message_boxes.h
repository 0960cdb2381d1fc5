// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace vellmor {

// The caption of every message box, and the program's name.
inline const QString kApplicationTitle = QStringLiteral("Vellmor");

// Runs a modal window and then hands the keyboard focus back to `parent`:
// without a window manager X would leave it with no window at all.
int ExecModal(QDialog& modal, QWidget* parent);

// A modal note with one OK button and no icon.
void ShowMessage(QWidget* parent, const QString& text);

// Whether to load data that failed its checks, answered Yes or No. No is the default
// and Esc's answer: doing nothing is the safe choice. True for Yes.
[[nodiscard]] bool AskToLoadDamaged(QWidget* parent, const QString& text);

// The general error report: what the user decides after a command failed.
enum class ReportAnswer { Ignore, Abort };

// The report's text: the description, always ending in a full stop, and how to answer.
[[nodiscard]] QString ErrorReportText(const QString& description);
[[nodiscard]] ReportAnswer ShowErrorReport(QWidget* parent, const QString& description);

}  // namespace vellmor
