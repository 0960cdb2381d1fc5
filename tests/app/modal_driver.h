// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <optional>

#include <QElapsedTimer>
#include <QKeyCombination>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QFileDialog;

// Whether a person could type a file name into `dialog` now: its name field
// has the focus and, when the proposed name (or `mustList`) exists, the
// folder's listing shows it (it would otherwise overwrite what was typed).
[[nodiscard]] bool ReadyForTyping(QFileDialog* dialog, const QString& mustList = {});
// Puts `path` into the ready dialog's name field and presses Return.
void TypeFileName(QFileDialog* dialog, const QString& path);

// Answers the modal windows that a command opens, the way a person would:
// types into the real file dialog and presses the real message box buttons.
// Commands run inside the dialogs' own event loops, so the answers come from
// a timer that polls QApplication::activeModalWidget() while the command runs.
class ModalDriver : public QObject {
  Q_OBJECT

 public:
  // What a file dialog gets: a path to type and confirm, or a cancel.
  struct FileAnswer {
    std::optional<QString> path;  // nothing: press Cancel
    QString mustList;             // a name the dialog must show before it is answered
    // Typed key by key, Return pressed while the name completion list is up.
    bool throughCompletion = false;
  };
  // What a progress dialog gets: its Cancel button, or nothing (it runs to its end).
  enum class ProgressAnswer { Cancel, LetRun };
  // Abort is left out on purpose: it ends the process at once.
  enum class MessageAnswer { Ok, Escape, CloseBox, Yes, No };

  // What the driver saw of one modal window.
  struct Seen {
    bool isFileDialog = false;
    QString objectName;
    QString title;
    QString text;  // message boxes
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
    QString directory;   // file dialogs: where it opened
    QString fileName;    // file dialogs: the proposed name
    QString filterText;  // file dialogs: the file-type entry as shown
    bool isProgress = false;      // a progress dialog; text is its label
    bool isRecordChoice = false;  // the list of records; text is its question
    QStringList rows;             // record list: the header, then each row, columns joined by " | "
  };

  explicit ModalDriver(QObject* parent = nullptr);

  void AnswerFileDialog(FileAnswer answer) { fileAnswers_.push_back(std::move(answer)); }
  void AnswerMessageBox(MessageAnswer answer) { messageAnswers_.push_back(answer); }
  void AnswerProgress(ProgressAnswer answer) { progressAnswers_.push_back(answer); }
  // The row to choose in the list of records; nothing: press Cancel.
  void AnswerRecordChoice(std::optional<int> row) { choiceAnswers_.push_back({row, {}}); }
  // Keys pressed in the list of records instead; the list may stay open
  // for the next answer.
  void AnswerRecordChoiceWithKeys(const QList<QKeyCombination>& keys) {
    choiceAnswers_.push_back({std::nullopt, keys});
  }

  // Runs `command` (e.g. an action's trigger) with this driver on duty.
  void Run(const std::function<void()>& command);

  [[nodiscard]] const QList<Seen>& seen() const { return seen_; }
  // The texts of the message boxes seen, in order.
  [[nodiscard]] QStringList seenMessageTexts() const;
  // Modal windows nobody expected, answers left over, waits that ran out.
  [[nodiscard]] QStringList problems() const;

 signals:
  // A progress dialog was seen and answered.
  void progressSeen();

 private:
  void Poll();
  void HandleFileDialog(class QFileDialog* dialog);
  void HandleMessageBox(QMessageBox* box);
  void HandleProgress(class QProgressDialog* dialog);
  void HandleRecordChoice(QDialog* dialog);
  void TypeThroughCompletion(class QLineEdit* nameEdit, const QString& path);

  std::deque<FileAnswer> fileAnswers_;
  std::deque<MessageAnswer> messageAnswers_;
  std::deque<ProgressAnswer> progressAnswers_;
  struct ChoiceAnswer {
    std::optional<int> row;
    QList<QKeyCombination> keys;  // when given, pressed instead of choosing `row`
  };
  std::deque<ChoiceAnswer> choiceAnswers_;
  QPointer<QProgressDialog> answeredProgress_;  // seen once, however long it stays
  QList<Seen> seen_;
  QStringList problems_;
  QTimer poller_;
  QElapsedTimer waitingForListing_;
  bool busy_ = false;
};
