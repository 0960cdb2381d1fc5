// SPDX-License-Identifier: MIT
// The window's "Record from cassette..." against the private PulseAudio of
// the sound tests: records appear while the tape plays, Stop, save the
// capture, load a record as if the capture had been opened.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <optional>

#include "mainform.h"
#include "modal_driver.h"
#include "played_recording.h"
#include "any_tape.h"
#include "record_dialog.h"
#include "tape_messages.h"
#include "window_fixture.h"

using vellmor::window::RecordDialog;

namespace {

constexpr int kStartBound = 10000;
constexpr int kSoundBound = 30000;

// Answers the modal window of the given kind once it is up, from a timer, so
// that the answer comes inside that window's own event loop.
class Answerer : public QObject {
 public:
  using Answer = std::function<bool(QWidget* modal)>;  // true once answered
  explicit Answerer(Answer answer) : answer_(std::move(answer)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && answer_(modal)) timer_.stop();
    });
    timer_.start(20);
  }
  [[nodiscard]] bool answered() const { return !timer_.isActive(); }

 private:
  Answer answer_;
  QTimer timer_;
};

// Answers every message box with the next of `answers` (No once they have
// run out) and writes down each box's name and text, for as long as it lives.
class QuestionLog {
 public:
  explicit QuestionLog(QList<QMessageBox::StandardButton> answers)
      : answers_(std::move(answers)), answerer_([this](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          if (box == nullptr || !box->isVisible()) return false;
          asked_ << box->objectName() + ": " + box->text();
          box->button(answers_.isEmpty() ? QMessageBox::No : answers_.takeFirst())->click();
          return false;  // and on to the next question
        }) {}
  [[nodiscard]] const QStringList& asked() const { return asked_; }

 private:
  QList<QMessageBox::StandardButton> answers_;
  QStringList asked_;
  Answerer answerer_;
};

RecordDialog* AwaitRecordDialog() {
  RecordDialog* dialog = nullptr;
  (void)QTest::qWaitFor([&] {
    dialog = qobject_cast<RecordDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr;
  }, kStartBound);
  return dialog;
}

bool AwaitSound(RecordDialog* dialog) {
  return QTest::qWaitFor([&] { return dialog->Status->text().startsWith("Recording from"); },
                         kStartBound);
}

// Closes the dialog after a failed step, its capture discarded.
void Abandon(RecordDialog* dialog) {
  Answerer discard([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return false;
    box->button(QMessageBox::Yes)->click();
    return true;
  });
  dialog->reject();
  (void)QTest::qWaitFor([&] { return !dialog->isVisible(); }, kStartBound);
}

// The dialog once its sound comes in, with `played` playing into the sink
// through `player`; nothing when a step failed (the dialog abandoned,
// `problem` saying which).
RecordDialog* PlayIntoDialog(QProcess& player, const QString& played, QString& problem) {
  RecordDialog* dialog = AwaitRecordDialog();
  if (dialog == nullptr) return nullptr;
  problem = "no sound came in";
  if (!AwaitSound(dialog)) {
    Abandon(dialog);
    return nullptr;
  }
  player.start("paplay", {"--device=tape", played});
  return dialog;
}

// The time the dialog shows as captured ("1:02.3").
double CapturedSeconds(const RecordDialog* dialog) {
  const QStringList parts = dialog->Elapsed->text().split(':');
  return parts.size() == 2 ? parts[0].toDouble() * 60 + parts[1].toDouble() : 0.0;
}

QStringList Rows(const QTreeWidget* list) {
  QStringList rows;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < list->columnCount(); ++column) {
      cells << list->topLevelItem(row)->text(column);
    }
    rows << cells.join(" | ");
  }
  return rows;
}

// The columns cut short at the list's size, by title: none when each shows
// its title and cells whole, the last ending inside the list.
QStringList ColumnsCutShort(const QTreeWidget* list) {
  const QHeaderView* header = list->header();
  const auto* view = static_cast<const QAbstractItemView*>(list);
  QStringList cut;
  for (int column = 0; column < header->count(); ++column) {
    const int needed = std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column));
    const int end = header->sectionViewportPosition(column) + header->sectionSize(column);
    if (header->sectionSize(column) < needed || end > list->viewport()->width()) {
      cut << list->headerItem()->text(column);
    }
  }
  return cut;
}

// Alt+S stops the capture (the rows it lists then go to `rows`), Alt+W saves
// it as `saved` through the real file dialog, and the dialog is active again
// for the next key. Gives what went wrong, or nothing.
QString StopAndSave(RecordDialog* dialog, const QString& saved, QStringList& rows) {
  QTest::keyClick(dialog, Qt::Key_S, Qt::AltModifier);
  if (!QTest::qWaitFor([&] { return !dialog->capturing(); }, kStartBound)) {
    return "the capture did not stop";
  }
  rows = Rows(dialog->Records);
  // Typed once the dialog is ready for it, as ModalDriver does (which would
  // take the record dialog beneath for a modal window nobody expected).
  Answerer save([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    if (files == nullptr || files->objectName() != "SaveCaptureDialog") return false;
    if (!ReadyForTyping(files)) return false;
    TypeFileName(files, saved);
    return true;
  });
  // A mnemonic clicks its button a moment later, as a click shows.
  QTest::keyClick(dialog, Qt::Key_W, Qt::AltModifier);
  (void)QTest::qWaitFor([&] { return save.answered() && dialog->saved(); }, kStartBound);
  if (!save.answered() || !dialog->saved()) {
    Abandon(dialog);
    return "the capture was not saved";
  }
  // A window manager hands the activation back when the file dialog
  // closes; the offscreen platform does not.
  dialog->activateWindow();
  if (!QTest::qWaitForWindowActive(dialog)) {
    Abandon(dialog);
    return "the dialog did not become active again";
  }
  return {};
}

// Plays `played` into the dialog (shown, capturing) until `allHeard`
// holds, then clicks Stop. Gives what went wrong, or nothing.
QString PlayAndStop(RecordDialog& dialog, const QString& played, const std::function<bool()>& allHeard) {
  if (!AwaitSound(&dialog)) return "no sound came in";
  QProcess player;
  player.start("paplay", {"--device=tape", played});
  if (!QTest::qWaitFor(allHeard, kSoundBound)) {
    return QString("not all was heard: %1 rows, %2 faults")
        .arg(dialog.Records->topLevelItemCount())
        .arg(dialog.Faults->count());
  }
  if (!player.waitForFinished(kSoundBound)) return "paplay did not finish";
  dialog.StopButton->click();
  if (!QTest::qWaitFor([&] { return !dialog.capturing(); }, kStartBound)) return "the capture did not stop";
  return {};
}

}  // namespace

class RecordDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(home_.Enter()); }
  void recordsAppearLiveThenSaveAndLoad();
  void closingAnUnsavedCaptureAsksFirst();
  void damagedRecordAsksAsOpeningTheCaptureDoes();
  void returnOnARowAsksOnce();
  void damageIsAskedBeforeTheCaptureGoes();
  void withoutAServerSaysWhy();
  void soundNotSavedIsShown();
  void accountIsTheSavedCapturesAccount();

 private:
  PrivateHome home_;
};

void RecordDialogTest::recordsAppearLiveThenSaveAndLoad() {
  QTemporaryDir dir;
  const QString played = dir.filePath("played.wav");
  vellmor::testing::RecordingPlan plan;
  plan.records = {{0x01, 0x2000, vellmor::testing::TextBytes('A')},
                  {0x02, 0x2100, vellmor::testing::TextBytes('X')}};
  vellmor::testing::WriteRecording(played.toStdString(), plan);
  const QString saved = dir.filePath("side-a.wav");

  TMainform form;
  ShowActivated(form);
  QString problem = "the scenario did not run";
  QStringList rows;
  bool listedWhileCapturing = false;
  QStringList cutShort = {"the list was never looked at"};
  QTimer::singleShot(0, [&] {
    QProcess player;
    RecordDialog* dialog = PlayIntoDialog(player, played, problem);
    if (dialog == nullptr) return;
    problem = "the records did not appear";
    if (!QTest::qWaitFor([&] { return dialog->Records->topLevelItemCount() == 2; }, kSoundBound)) {
      return Abandon(dialog);
    }
    listedWhileCapturing = dialog->capturing();
    cutShort = ColumnsCutShort(dialog->Records);
    player.waitForFinished(kSoundBound);
    // Everything by keyboard: Alt+S stops, Alt+W saves, Down, Alt+L loads.
    problem = StopAndSave(dialog, saved, rows);
    if (!problem.isEmpty()) return;
    dialog->Records->setFocus();
    QTest::keyClick(dialog->Records, Qt::Key_Down);
    QTest::keyClick(dialog, Qt::Key_L, Qt::AltModifier);
    problem.clear();
  });
  form.MenuRecord->trigger();
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  QVERIFY(listedWhileCapturing);
  // At the dialog's own size every column shows, "Doubtful bytes" too.
  QCOMPARE(cutShort, QStringList());
  QCOMPARE(rows.size(), 2);
  QVERIFY2(rows[0].contains("| 01 | $2000-$2009 | 10 | Micro Ade text | good | 0"), qPrintable(rows[0]));
  QVERIFY2(rows[1].contains("| 02 | $2100-$2109 | 10 | Micro Ade text | good | 0"), qPrintable(rows[1]));
  QVERIFY(QFileInfo(saved).size() > 44);

  // Loaded as opening the saved capture and choosing that record loads it.
  const QString fromCapture = form.InfoMemo->toPlainText();
  QVERIFY(!fromCapture.isEmpty());
  ModalDriver driver;
  driver.AnswerFileDialog({dir.filePath("first.asm"), {}});
  driver.Run([&form] { form.MenuConvert->trigger(); });
  TMainform other;
  // Reading the capture may take a while under the sanitizers; its
  // progress dialog is not what is tested here.
  other.RecordingProgressDelay = std::chrono::hours(1);
  ShowActivated(other);
  driver.AnswerFileDialog({saved, {}});
  driver.AnswerRecordChoice(1);
  driver.Run([&other] { other.MenuOpenFile->trigger(); });
  QCOMPARE(other.InfoMemo->toPlainText(), fromCapture);
  driver.AnswerFileDialog({dir.filePath("second.asm"), {}});
  driver.Run([&other] { other.MenuConvert->trigger(); });
  QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
  QFile first(dir.filePath("first.asm"));
  QFile second(dir.filePath("second.asm"));
  QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
  const QByteArray text = first.readAll();
  QCOMPARE(text, QByteArray("LDX\r\n"));
  QCOMPARE(second.readAll(), text);
}

void RecordDialogTest::closingAnUnsavedCaptureAsksFirst() {
  TMainform form;
  ShowActivated(form);
  QString problem = "the scenario did not run";
  QStringList questions;
  bool stayedOpen = false;
  const auto answer = [&questions](QMessageBox::StandardButton button) {
    return [&questions, button](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr || box->objectName() != "DiscardCaptureQuestion") return false;
      questions << box->text();
      box->button(button)->click();
      return true;
    };
  };
  QTimer::singleShot(0, [&] {
    RecordDialog* dialog = AwaitRecordDialog();
    if (dialog == nullptr) return;
    problem = "no sound came in";
    if (!AwaitSound(dialog)) return Abandon(dialog);
    {
      // Escape while capturing stops first, then asks; No keeps the dialog.
      Answerer keep(answer(QMessageBox::No));
      QTest::keyClick(dialog, Qt::Key_Escape);
      problem = "no question after Escape";
      if (!QTest::qWaitFor([&] { return keep.answered(); }, kStartBound)) return;
    }
    stayedOpen = dialog->isVisible() && !dialog->capturing();
    dialog->activateWindow();  // as after the file dialog: no window manager here
    problem = "the dialog did not become active again";
    if (!QTest::qWaitForWindowActive(dialog)) return Abandon(dialog);
    Answerer discard(answer(QMessageBox::Yes));
    QTest::keyClick(dialog, Qt::Key_C, Qt::AltModifier);
    problem = "no question after Close";
    if (!QTest::qWaitFor([&] { return discard.answered(); }, kStartBound)) return Abandon(dialog);
    problem.clear();
  });
  form.MenuRecord->trigger();
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  QVERIFY(stayedOpen);
  QCOMPARE(questions.size(), 2);
  QVERIFY2(questions[0].startsWith("The recording tape-") &&
               questions[0].endsWith(".wav has not been saved.\n\nClose without saving it?"),
           qPrintable(questions[0]));
  QCOMPARE(form.InfoMemo->toPlainText(), QString());
}

// A record the tape breaks off inside: loading it from the dialog asks the
// question that opening the saved capture asks, in the same words, and
// loads the same bytes once agreed to.
void RecordDialogTest::damagedRecordAsksAsOpeningTheCaptureDoes() {
  QTemporaryDir dir;
  const QString played = dir.filePath("played.wav");
  vellmor::testing::RecordingPlan plan;
  plan.records = {{0x03, 0x0200, vellmor::testing::TextBytes('Z')}};
  // The sound stops after the five first data bytes: 100 SYNs, '*', ID and
  // address, 2 characters a byte.
  plan.cutAfter = 100 + 1 + 6 + 5 * 2;
  vellmor::testing::WriteRecording(played.toStdString(), plan);
  const QString saved = dir.filePath("side-b.wav");

  TMainform form;
  ShowActivated(form);
  QString problem = "the scenario did not run";
  QStringList rows;
  QStringList questions;
  Answerer agree([&questions](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr || box->objectName() != "DamagedDataQuestion") return false;
    questions << box->text();
    box->button(QMessageBox::Yes)->click();
    return true;
  });
  QTimer::singleShot(0, [&] {
    QProcess player;
    RecordDialog* dialog = PlayIntoDialog(player, played, problem);
    if (dialog == nullptr) return;
    problem = "paplay did not finish";
    if (!player.waitForFinished(kSoundBound)) return Abandon(dialog);
    // All that was played has come in once the capture holds another 2.5 s
    // (more than the server's latency).
    const double playedBy = CapturedSeconds(dialog);
    problem = "the capture did not go on";
    if (!QTest::qWaitFor([&] { return CapturedSeconds(dialog) >= playedBy + 2.5; }, kSoundBound)) {
      return Abandon(dialog);
    }
    problem = StopAndSave(dialog, saved, rows);
    if (!problem.isEmpty()) return;
    QTest::keyClick(dialog, Qt::Key_L, Qt::AltModifier);
    problem.clear();
  });
  form.MenuRecord->trigger();
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  QCOMPARE(rows.size(), 1);
  QVERIFY2(rows[0].contains("| 03 | $0200-$0204 | 5 | Micro Ade text | incomplete | 0"),
           qPrintable(rows[0]));
  QCOMPARE(questions,
           QStringList{"Record ID 03 $0200-$0204 of side-b.wav is incomplete: the tape breaks off "
                       "inside it.\nNo byte was read in doubt.\n\nLoad the damaged data?"});
  const QString fromCapture = form.InfoMemo->toPlainText();
  QVERIFY2(fromCapture.startsWith("Tape file  side-b.wav [ID 03 $0200-$0204], Size =5 "),
           qPrintable(fromCapture));

  // Opening the saved capture: the same question, the same lines.
  TMainform other;
  // Reading the capture may take a while under the sanitizers; its
  // progress dialog is not what is tested here.
  other.RecordingProgressDelay = std::chrono::hours(1);
  ShowActivated(other);
  ModalDriver driver;
  driver.AnswerFileDialog({saved, {}});
  driver.AnswerMessageBox(ModalDriver::MessageAnswer::Yes);
  driver.Run([&other] { other.MenuOpenFile->trigger(); });
  QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
  QCOMPARE(driver.seenMessageTexts(), questions);
  QCOMPARE(other.InfoMemo->toPlainText(), fromCapture);
}

// After Stop, with the capture unsaved, Return on a row asks once whether
// the capture may go: the row's activation and the default button it also
// reached asked twice. No keeps the dialog.
void RecordDialogTest::returnOnARowAsksOnce() {
  QTemporaryDir dir;
  const QString played = dir.filePath("played.wav");
  vellmor::testing::RecordingPlan plan;
  plan.records = {{0x01, 0x2000, vellmor::testing::TextBytes('A')}};
  vellmor::testing::WriteRecording(played.toStdString(), plan);

  TMainform form;
  ShowActivated(form);
  // Answers from the Stop on; Yes lets the capture go at the end.
  std::optional<QuestionLog> log;
  QString problem = "the scenario did not run";
  QStringList askedByReturn;
  bool stayedOpen = false;
  QTimer::singleShot(0, [&] {
    QProcess player;
    RecordDialog* dialog = PlayIntoDialog(player, played, problem);
    if (dialog == nullptr) return;
    problem = "the record did not appear";
    if (!QTest::qWaitFor([&] { return dialog->Records->topLevelItemCount() == 1; }, kSoundBound)) {
      return Abandon(dialog);
    }
    player.waitForFinished(kSoundBound);
    QTest::keyClick(dialog, Qt::Key_S, Qt::AltModifier);
    problem = "the capture did not stop";
    if (!QTest::qWaitFor([&] { return !dialog->capturing(); }, kStartBound)) return Abandon(dialog);
    log.emplace(QList<QMessageBox::StandardButton>{QMessageBox::No, QMessageBox::Yes});
    dialog->Records->setFocus();
    // Whatever Return asks is asked before the key has been handled.
    QTest::keyClick(dialog->Records, Qt::Key_Return);
    askedByReturn = log->asked();
    stayedOpen = dialog->isVisible() && !dialog->chosenIndex();
    problem.clear();
    Abandon(dialog);
  });
  form.MenuRecord->trigger();
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  QCOMPARE(askedByReturn.size(), 1);
  QVERIFY2(askedByReturn[0].startsWith("DiscardCaptureQuestion: The recording tape-") &&
               askedByReturn[0].endsWith(".wav has not been saved.\n\nClose without saving it?"),
           qPrintable(askedByReturn[0]));
  QVERIFY(stayedOpen);
  QCOMPARE(form.InfoMemo->toPlainText(), QString());
}

// A torn record of a capture not saved: its damage is asked about while the
// capture is still there, so that No leaves both; Yes, then Yes to letting
// the capture go, loads it without a second question about the damage.
void RecordDialogTest::damageIsAskedBeforeTheCaptureGoes() {
  QTemporaryDir dir;
  const QString played = dir.filePath("played.wav");
  vellmor::testing::RecordingPlan plan;
  plan.records = {{0x03, 0x0200, vellmor::testing::TextBytes('Z')}};
  plan.cutAfter = 100 + 1 + 6 + 5 * 2;  // torn after five data bytes
  vellmor::testing::WriteRecording(played.toStdString(), plan);

  TMainform form;
  ShowActivated(form);
  // Answers from the Stop on.
  std::optional<QuestionLog> log;
  QString problem = "the scenario did not run";
  QStringList askedFirst;
  bool keptAfterNo = false;
  QTimer::singleShot(0, [&] {
    QProcess player;
    RecordDialog* dialog = PlayIntoDialog(player, played, problem);
    if (dialog == nullptr) return;
    problem = "paplay did not finish";
    if (!player.waitForFinished(kSoundBound)) return Abandon(dialog);
    const double playedBy = CapturedSeconds(dialog);
    problem = "the capture did not go on";
    if (!QTest::qWaitFor([&] { return CapturedSeconds(dialog) >= playedBy + 2.5; }, kSoundBound)) {
      return Abandon(dialog);
    }
    QTest::keyClick(dialog, Qt::Key_S, Qt::AltModifier);
    problem = "the capture did not stop";
    if (!QTest::qWaitFor([&] { return !dialog->capturing(); }, kStartBound)) return Abandon(dialog);
    problem = "no record listed";
    if (dialog->Records->topLevelItemCount() != 1) return Abandon(dialog);
    log.emplace(QList<QMessageBox::StandardButton>{QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes});
    dialog->LoadButton->click();  // answered No
    askedFirst = log->asked();
    keptAfterNo = dialog->isVisible() && !dialog->saved() && dialog->SaveButton->isEnabled();
    dialog->LoadButton->click();  // Yes, and Yes: the dialog closes and the record loads
    problem.clear();
  });
  form.MenuRecord->trigger();
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  const QString damage = "DamagedDataQuestion: Record ID 03 $0200-$0204 of tape-";
  QCOMPARE(askedFirst.size(), 1);
  QVERIFY2(askedFirst[0].startsWith(damage), qPrintable(askedFirst[0]));
  QVERIFY(keptAfterNo);
  QVERIFY(log.has_value());
  const QStringList asked = log->asked();
  QCOMPARE(asked.size(), 3);
  QVERIFY2(asked[1].startsWith(damage) &&
               asked[1].endsWith(".wav is incomplete: the tape breaks off inside it.\n"
                                 "No byte was read in doubt.\n\nLoad the damaged data?"),
           qPrintable(asked[1]));
  QVERIFY2(asked[2].startsWith("DiscardCaptureQuestion: "), qPrintable(asked[2]));
  const QString loaded = form.InfoMemo->toPlainText();
  QVERIFY2(loaded.startsWith("Tape file  tape-") && loaded.contains(".wav [ID 03 $0200-$0204], Size =5 "),
           qPrintable(loaded));
}

void RecordDialogTest::withoutAServerSaysWhy() {
  QTemporaryDir nowhere;
  QFile config(nowhere.filePath("client.conf"));
  QVERIFY(config.open(QIODevice::WriteOnly));
  config.write("autospawn = no\n");
  config.close();
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", nowhere.path().toLocal8Bit());
  qputenv("PULSE_CLIENTCONFIG", config.fileName().toLocal8Bit());
  TMainform form;
  ShowActivated(form);
  QString status;
  bool buttonsOff = false;
  bool mainWindowWaits = false;
  QTimer::singleShot(0, [&] {
    RecordDialog* dialog = AwaitRecordDialog();
    if (dialog == nullptr) return;
    mainWindowWaits = dialog->isModal() && QApplication::activeModalWidget() == dialog;
    (void)QTest::qWaitFor([&] { return !dialog->capturing(); }, kStartBound);
    status = dialog->Status->text();
    buttonsOff = !dialog->LoadButton->isEnabled() && !dialog->SaveButton->isEnabled() &&
                 !dialog->StopButton->isEnabled();
    QTest::keyClick(dialog, Qt::Key_Escape);  // nothing to lose: no question
  });
  form.MenuRecord->trigger();
  qputenv("XDG_RUNTIME_DIR", runtime);
  qunsetenv("PULSE_CLIENTCONFIG");
  QCOMPARE(status, QString("Cannot record: no sound input device found (is a sound server running?)"));
  QVERIFY(buttonsOff);
  // The help page tells what the window does meanwhile.
  QVERIFY(mainWindowWaits);
  const QString page = HelpPageSource();
  const QString recording = page.mid(page.indexOf("<h2 id=\"record\">"));
  QVERIFY2(recording.section("<h2", 1, 1).simplified().contains("The main window waits meanwhile"),
           "the help page does not say that the main window waits while recording");
}

// A disk that keeps nothing in time (no sound may wait for it): the record
// is read all the same, and the sound the WAV could not keep is shown as a
// fault with its time and length.
void RecordDialogTest::soundNotSavedIsShown() {
  QTemporaryDir dir;
  const QString played = dir.filePath("played.wav");
  vellmor::testing::RecordingPlan plan;
  plan.records = {{0x08, 0x0200, vellmor::testing::TextBytes('N')}};
  vellmor::testing::WriteRecording(played.toStdString(), plan);
  vellmor::audio::CaptureSettings settings;
  settings.wavPath = dir.filePath("lost.wav").toStdString();
  settings.originName = "lost.wav";
  settings.writeBehindSeconds = 0.0;
  RecordDialog dialog(nullptr, settings);
  dialog.show();
  QVERIFY(dialog.Faults->isHidden());
  const QString problem =
      PlayAndStop(dialog, played, [&] { return dialog.Records->topLevelItemCount() == 1; });
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  QVERIFY(Rows(dialog.Records).constFirst().contains("| 08 | $0200-$0209 | 10 |"));
  QVERIFY(dialog.Faults->isVisible());
  QCOMPARE(dialog.Faults->count(), 1);
  const QString fault = dialog.Faults->item(0)->text();
  QVERIFY2(QRegularExpression(R"(^lost\.wav: at 0:00\.000: \d+\.\d{3} s of sound not saved: the disk did not )"
                              R"(keep up \(read all the same; the WAV holds silence there\)$)")
               .match(fault)
               .hasMatch(),
           qPrintable(fault));
}

// Once stopped, the dialog shows the account that opening its capture
// gives (and the converter prints): a good record, a copy of it with a bad
// checksum (a note), a record running past $FFFF (a fault, live too, never
// listed as a record); Ctrl+C copies it with the records.
void RecordDialogTest::accountIsTheSavedCapturesAccount() {
  QTemporaryDir dir;
  const QString played = dir.filePath("played.wav");
  vellmor::testing::RecordingPlan plan;
  plan.speed = vellmor::tape::TapeSpeed::Hypertape3;
  const vellmor::testing::TapeRecord good{0x01, 0x0200, vellmor::testing::TextBytes('A')};
  vellmor::testing::TapeRecord damagedCopy = good;
  damagedCopy.checksumOff = true;
  plan.records = {good, damagedCopy, {0x02, 0xFFF8, vellmor::testing::TextBytes('B')}};
  vellmor::testing::WriteRecording(played.toStdString(), plan);
  vellmor::audio::CaptureSettings settings;
  settings.wavPath = dir.filePath("side-c.wav").toStdString();
  settings.originName = "side-c.wav";
  RecordDialog dialog(nullptr, settings);
  dialog.show();
  // Live: the two copies as rows, the record past $FFFF as a fault.
  const QString problem = PlayAndStop(dialog, played, [&] {
    return dialog.Records->topLevelItemCount() == 2 && dialog.Faults->count() == 1;
  });
  QVERIFY2(problem.isEmpty(), qPrintable(problem));

  QStringList shown;
  for (int row = 0; row < dialog.Faults->count(); ++row) shown << dialog.Faults->item(row)->text();
  const vellmor::tape::Tape opened =
      vellmor::tape::ReadAnyTape(settings.wavPath, vellmor::tape::TapeReadOptions{});
  QCOMPARE(shown, vellmor::window::AccountLines(opened, "side-c.wav"));
  QCOMPARE(shown.size(), 2);
  QVERIFY2(shown.filter(": ID 02 $FFF8 (10 bytes): record runs past $FFFF").size() == 1,
           qPrintable(shown.join('\n')));
  QVERIFY2(shown.filter(": ID 01 $0200-$0209: damaged copy, another copy read well").size() == 1,
           qPrintable(shown.join('\n')));
  QVERIFY(dialog.Faults->isVisible());
  QCOMPARE(Rows(dialog.Records).size(), 1);

  QApplication::clipboard()->clear();
  dialog.Records->setFocus();
  QTest::keyClick(dialog.Records, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QApplication::clipboard()->text();
  QVERIFY2(copied.endsWith("\n\n" + shown.join('\n') + '\n'), qPrintable(copied));
}

QTEST_MAIN(RecordDialogTest)
#include "record_dialog_test.moc"
