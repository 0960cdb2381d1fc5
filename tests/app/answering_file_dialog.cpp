// SPDX-License-Identifier: MIT
#include "answering_file_dialog.h"

#include <QLineEdit>

AnsweringFileDialog::AnsweringFileDialog(const QFileDialog& model, QWidget* parent)
    : QFileDialog(parent, model.windowTitle()) {
  setOptions(model.options());
  setFileMode(model.fileMode());
  setAcceptMode(model.acceptMode());
  setNameFilters(model.nameFilters());
  setDefaultSuffix(model.defaultSuffix());
}

int AnsweringFileDialog::exec() {
  setResult(Rejected);
  auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!nameEdit) return Rejected;
  nameEdit->setText(answer_);
  accept();  // stays Rejected where the dialog would stay open (a folder, say)
  return result();
}
