// SPDX-License-Identifier: MIT
#include "message_boxes.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vellmor {
namespace {

// Ctrl+C copies a message box as a whole, as Windows message boxes do, so a
// message can be pasted into a bug report (and read back by our tests).
void AllowCopy(QMessageBox& box) {
  auto* copy = new QAction(&box);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(copy, &QAction::triggered, &box, [&box] {
    const QString rule = QStringLiteral("---------------------------\n");
    QStringList buttons;
    for (QAbstractButton* button : box.buttons()) buttons << button->text().remove(u'&');
    QGuiApplication::clipboard()->setText(rule + box.windowTitle() + u'\n' + rule + box.text() +
                                          u'\n' + rule + buttons.join(QStringLiteral("   ")) +
                                          u'\n' + rule);
  });
  box.addAction(copy);
}

}  // namespace

int ExecModal(QDialog& modal, QWidget* parent) {
  const int result = modal.exec();
  if (parent) parent->activateWindow();
  return result;
}

void ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, parent);
  // File names may look like markup; they are shown as typed.
  box.setTextFormat(Qt::PlainText);
  AllowCopy(box);
  ExecModal(box, parent);
}

bool AskToLoadDamaged(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, kApplicationTitle, text, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setObjectName(QStringLiteral("DamagedDataQuestion"));
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  AllowCopy(box);
  ExecModal(box, parent);
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

QString ErrorReportText(const QString& description) {
  QString text = description;
  if (!text.endsWith(u'.')) text += u'.';
  return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                               "Press Abort to kill the program.");
}

ReportAnswer ShowErrorReport(QWidget* parent, const QString& description) {
  QMessageBox box(QMessageBox::Critical, kApplicationTitle, ErrorReportText(description),
                  QMessageBox::Ok | QMessageBox::Abort, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  // Qt would map Esc and the close box to Abort (the reject role); here both
  // mean "carry on", and only the explicit Abort ends the program.
  box.setEscapeButton(QMessageBox::Ok);
  AllowCopy(box);
  ExecModal(box, parent);
  return box.clickedButton() == box.button(QMessageBox::Abort) ? ReportAnswer::Abort
                                                                : ReportAnswer::Ignore;
}

}  // namespace vellmor
