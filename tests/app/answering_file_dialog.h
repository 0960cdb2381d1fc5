// SPDX-License-Identifier: MIT
#pragma once

#include <QFileDialog>
#include <QString>

// A file dialog that answers itself: exec() puts the path into the name
// field, as a person would type it, and confirms it through the dialog's own
// accept(), without showing anything. Put in place of one of the window's
// dialogs, it lets a test run a command thousands of times through the very
// code the menu runs, at the speed of the command rather than of a dialog.
class AnsweringFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  // Takes over the settings of `model`, the window's own dialog.
  AnsweringFileDialog(const QFileDialog& model, QWidget* parent);

  void setAnswer(const QString& path) { answer_ = path; }
  int exec() override;

 private:
  QString answer_;
};
