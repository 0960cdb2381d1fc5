// SPDX-License-Identifier: MIT
#include "modal_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTreeWidget>
#include <QPushButton>
#include <QTest>

namespace {

// How long a file dialog may take to be ready for typing (it reads its folder in a thread).
constexpr qint64 kListingBoundMs = 10000;

// Compares the text shown in the first column of the folder the view currently displays, so
// subfolder contents don't count. The match is exact and case-sensitive. A dialog without the
// expected view or model counts as not listing the name, which keeps the caller waiting.
bool Lists(QFileDialog* dialog, const QString& name) {
  const auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
  if (!view || !view->model()) return false;
  const QAbstractItemModel* model = view->model();
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < model->rowCount(root); ++row)
    if (model->index(row, 0, root).data().toString() == name) return true;
  return false;
}

// Drops the mnemonic marker, so "&Yes" is recorded as "Yes". A null button, as when a box has no
// default or escape button, gives an empty string.
QString ButtonText(QAbstractButton* button) {
  return button ? button->text().remove(u'&') : QString();
}

}  // namespace

ModalDriver::ModalDriver(QObject* parent) : QObject(parent) {
  poller_.setInterval(5);
  connect(&poller_, &QTimer::timeout, this, &ModalDriver::Poll);
}

// A modal dialog opened by the command blocks inside it and spins its own event loop; the timer
// fires from that loop, which is how Poll gets to answer. Answers must therefore be queued before
// this call. Polling ends once the command returns, so a dialog shown later is not answered.
void ModalDriver::Run(const std::function<void()>& command) {
  poller_.start();
  command();
  poller_.stop();
}

void ModalDriver::Poll() {
  // A handler may itself process events, as the wait in TypeThroughCompletion does, so a tick can
  // arrive while one is still working. Without this guard the same dialog would be recorded again
  // and use up a second answer.
  if (busy_) return;
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  busy_ = true;
  if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    HandleFileDialog(dialog);
  } else if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
    HandleProgress(progress);
  } else if (modal->objectName() == QStringLiteral("RecordChoice")) {
    HandleRecordChoice(qobject_cast<QDialog*>(modal));
  } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    HandleMessageBox(box);
  } else {
    problems_ << QStringLiteral("unexpected modal window \"%1\"").arg(modal->windowTitle());
    // An unknown window still has to go away, or the command waiting on it would keep the test
    // hanging.
    modal->close();
  }
  busy_ = false;
}

// Each call either handles the dialog with the front answer or returns with the queue untouched,
// so that the next tick tries again. A dialog that remains open after being answered is seen by a
// later tick as another file dialog and takes the next answer.
void ModalDriver::HandleFileDialog(QFileDialog* dialog) {
  if (fileAnswers_.empty()) {
    problems_ << QStringLiteral("unexpected file dialog \"%1\"").arg(dialog->windowTitle());
    dialog->reject();
    return;
  }
  const FileAnswer& answer = fileAnswers_.front();
  auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // Cancel needs no typing, so it need not wait; a dialog that has just
  // gone into a typed folder still holds that folder's path.
  const bool typing = answer.path.has_value();
  if (typing && !ReadyForTyping(dialog, answer.mustList)) {
    // The clock starts at the first tick that finds the dialog unready and runs on across ticks.
    // Once the bound has passed, the problem is noted and the answer is carried out anyway, so the
    // command can still finish.
    if (!waitingForListing_.isValid()) waitingForListing_.start();
    if (waitingForListing_.elapsed() < kListingBoundMs) return;  // look again on the next tick
    problems_ << QStringLiteral("file dialog not ready (focus in the name field, %1 listed)")
                     .arg(answer.mustList.isEmpty() && nameEdit ? nameEdit->text() : answer.mustList);
  }
  // Resets the clock so that the next dialog gets the full bound and not what this one left over.
  waitingForListing_.invalidate();

  auto* typeCombo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  // Recorded before anything is typed, so the file name is the one the dialog proposed.
  Seen seen;
  seen.isFileDialog = true;
  seen.title = dialog->windowTitle();
  seen.directory = dialog->directory().absolutePath();
  seen.fileName = nameEdit ? nameEdit->text() : QString();
  seen.filterText = typeCombo ? typeCombo->currentText() : QString();
  seen_ << seen;

  const std::optional<QString> path = answer.path;
  fileAnswers_.pop_front();
  // An answer without a path means Cancel.
  if (!path || !nameEdit) {
    if (!nameEdit) problems_ << QStringLiteral("file dialog without a name field");
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    return;
  }
  if (answer.throughCompletion) {
    TypeThroughCompletion(nameEdit, *path);
    return;
  }
  TypeFileName(dialog, *path);
}

bool ReadyForTyping(QFileDialog* dialog, const QString& mustList) {
  auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // Typing goes to the focused field; a name field without the focus would
  // also leave an earlier selection in the list standing as the choice (and
  // QFileDialog::selectFile() leaves a focused one as it is).
  if (nameEdit == nullptr || !nameEdit->hasFocus()) return false;
  // A proposed file that exists gets selected in the list once the folder
  // has been read (in a thread), and that overwrites the name field: wait
  // for it, as a person reading the dialog would.
  QString listed = mustList;
  // With no explicit name to wait for, a proposed "a.txt" that exists in the folder must first
  // appear in the list, while one that doesn't exist lets typing start at once.
  if (listed.isEmpty() && !nameEdit->text().isEmpty() && dialog->directory().exists(nameEdit->text()))
    listed = nameEdit->text();
  return listed.isEmpty() || Lists(dialog, listed);
}

void TypeFileName(QFileDialog* dialog, const QString& path) {
  auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // Pasted rather than typed: a completion popup that opens while typing
  // would swallow the Return key at random.
  nameEdit->setText(path);
  QTest::keyClick(nameEdit, Qt::Key_Return);
}

void ModalDriver::TypeThroughCompletion(QLineEdit* nameEdit, const QString& path) {
  // The text is typed key by key because setText() would not make the completer open its list.
  nameEdit->clear();
  QTest::keyClicks(nameEdit, path);
  QCompleter* completer = nameEdit->completer();
  const auto listShown = [completer] { return completer && completer->popup()->isVisible(); };
  // Waiting keeps events running, which the completer needs to fill and show its popup. If none
  // appears, Return goes to the name field instead, so the dialog still gets an answer.
  if (!QTest::qWaitFor(listShown, kListingBoundMs)) {
    problems_ << QStringLiteral("no completion list for %1").arg(path);
    QTest::keyClick(nameEdit, Qt::Key_Return);
    return;
  }
  // While the list is up it takes the keys, as it does for a person typing.
  QTest::keyClick(completer->popup(), Qt::Key_Return);
}

void ModalDriver::HandleMessageBox(QMessageBox* box) {
  Seen seen;
  seen.objectName = box->objectName();
  seen.title = box->windowTitle();
  seen.text = box->text();
  seen.icon = box->icon();
  for (QAbstractButton* button : box->buttons()) seen.buttons << ButtonText(button);
  seen.defaultButton = ButtonText(box->defaultButton());
  seen.escapeButton = ButtonText(box->escapeButton());
  seen_ << seen;

  // With an empty queue the box is answered with OK and no problem is noted, unlike the other
  // dialog kinds. Tests that care about such boxes have to look at what was seen.
  const MessageAnswer answer = messageAnswers_.empty() ? MessageAnswer::Ok : messageAnswers_.front();
  if (!messageAnswers_.empty()) messageAnswers_.pop_front();
  switch (answer) {
    case MessageAnswer::Ok:
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        QTest::mouseClick(ok, Qt::LeftButton);
      } else {
        problems_ << QStringLiteral("message box \"%1\" has no OK button").arg(seen.text);
        // Ends the box by force after the problem is noted, so the command is not left blocked.
        box->done(QMessageBox::No);
      }
      break;
    case MessageAnswer::Escape:
      QTest::keyClick(box, Qt::Key_Escape);
      break;
    case MessageAnswer::CloseBox:
      box->close();
      break;
    case MessageAnswer::Yes:
    case MessageAnswer::No: {
      QAbstractButton* button =
          box->button(answer == MessageAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
      if (!button) {
        problems_ << QStringLiteral("message box \"%1\" has no such button").arg(seen.text);
        box->done(QMessageBox::No);
        break;
      }
      QTest::mouseClick(button, Qt::LeftButton);
      break;
    }
  }
  // Reached with the box still up when the answer had no effect, for instance Escape on a box that
  // has no escape button.
  if (box->isVisible()) {
    problems_ << QStringLiteral("message box \"%1\" stayed open").arg(seen.text);
    box->done(QMessageBox::Ok);
  }
}

void ModalDriver::HandleProgress(QProgressDialog* dialog) {
  // A progress dialog stays up over many ticks. Remembering the one already answered keeps the
  // next tick, 5 ms later, from recording it again and using up another answer.
  if (dialog == answeredProgress_) return;
  answeredProgress_ = dialog;
  Seen seen;
  seen.isProgress = true;
  seen.objectName = dialog->objectName();
  seen.title = dialog->windowTitle();
  seen.text = dialog->labelText();
  auto* cancel = dialog->findChild<QPushButton*>();
  if (cancel) seen.buttons << ButtonText(cancel);
  seen_ << seen;
  if (progressAnswers_.empty()) {
    problems_ << QStringLiteral("unexpected progress dialog \"%1\"").arg(seen.text);
    // Unlike other unexpected dialogs, this one is left open to end with the work it reports on,
    // and progressSeen() is not emitted.
    return;
  }
  const ProgressAnswer answer = progressAnswers_.front();
  progressAnswers_.pop_front();
  // Any other answer leaves the dialog running; the signal below is emitted either way.
  if (answer == ProgressAnswer::Cancel) {
    if (cancel) {
      QTest::mouseClick(cancel, Qt::LeftButton);
    } else {
      problems_ << QStringLiteral("progress dialog without a Cancel button");
    }
  }
  emit progressSeen();
}

void ModalDriver::HandleRecordChoice(QDialog* dialog) {
  Seen seen;
  seen.isRecordChoice = true;
  seen.objectName = dialog->objectName();
  seen.title = dialog->windowTitle();
  if (auto* question = dialog->findChild<QLabel*>(QStringLiteral("RecordQuestion"))) seen.text = question->text();
  auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("RecordList"));
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (list) {
    QStringList header;
    for (int column = 0; column < list->columnCount(); ++column) header << list->headerItem()->text(column);
    // The header is the first entry, so list row 0 is found at seen.rows[1]. Columns "Name" and
    // "Size" would give "Name | Size".
    seen.rows << header.join(QStringLiteral(" | "));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < list->columnCount(); ++column)
        cells << list->topLevelItem(row)->text(column);
      seen.rows << cells.join(QStringLiteral(" | "));
    }
  }
  seen_ << seen;
  // The queued answer is not consumed here, so if the list or buttons are absent, problems() also
  // counts that answer as never shown.
  if (choiceAnswers_.empty() || !list || !buttons) {
    problems_ << QStringLiteral("unexpected or incomplete record list \"%1\"").arg(seen.text);
    dialog->reject();
    return;
  }
  const ChoiceAnswer answer = choiceAnswers_.front();
  choiceAnswers_.pop_front();
  // Keys take precedence over a row, which is then ignored. If they don't close the dialog, the
  // next tick records it again and takes another answer.
  if (!answer.keys.isEmpty()) {
    for (const QKeyCombination key : answer.keys) QTest::keyClick(list, key.key(), key.keyboardModifiers());
    return;
  }
  // Without keys, no row means Cancel; otherwise the row is a zero-based top-level index.
  const std::optional<int> row = answer.row;
  if (!row) {
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    return;
  }
  // Chosen as a person would: a click on the row, then OK.
  QTreeWidgetItem* item = list->topLevelItem(*row);
  if (!item) {
    problems_ << QStringLiteral("no row %1 in the record list").arg(*row);
    dialog->reject();
    return;
  }
  // The click below uses viewport coordinates, so a row further down must first be scrolled into
  // view or the click would miss it.
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Message boxes are recognised by having none of the kind flags set, so a new kind of dialog needs
// its own flag and a test for it here.
QStringList ModalDriver::seenMessageTexts() const {
  QStringList texts;
  for (const Seen& seen : seen_)
    if (!seen.isFileDialog && !seen.isProgress && !seen.isRecordChoice) texts << seen.text;
  return texts;
}

// Unused answers are added to a copy, so calling this repeatedly doesn't pile up entries. Called
// before the last command has run, it also reports answers that are merely still waiting.
QStringList ModalDriver::problems() const {
  QStringList all = problems_;
  if (!fileAnswers_.empty()) all << QStringLiteral("%1 file dialog(s) never shown").arg(fileAnswers_.size());
  if (!messageAnswers_.empty()) all << QStringLiteral("%1 message box(es) never shown").arg(messageAnswers_.size());
  if (!progressAnswers_.empty()) all << QStringLiteral("%1 progress dialog(s) never shown").arg(progressAnswers_.size());
  if (!choiceAnswers_.empty()) all << QStringLiteral("%1 record list(s) never shown").arg(choiceAnswers_.size());
  return all;
}
