// SPDX-License-Identifier: MIT
#include "record_dialog.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "copies.h"
#include "io_failure.h"
#include "lost_sound.h"
#include "memory_image.h"
#include "message_boxes.h"
#include "output_text_file.h"
#include "recording_time.h"
#include "replacing_output.h"
#include "tape_assembly.h"
#include "tape_info.h"
#include "tape_opening.h"
#include "tape_messages.h"
#include "tape_text.h"

namespace vellmor::window {
namespace {

// The meter reads -60 dB (empty) to 0 dB (full scale), as a deck's does.
constexpr int kMeterFloor = 60;

// One formatter serves both the running time in ShowLevel and the final time in Ended, so the two
// read alike.
QString ElapsedText(double seconds) { return QString::fromStdString(tape::FormatElapsedTime(seconds)); }

// "tape-20261216-223405.wav", as the command line names a capture.
QString CaptureName() {
  // The name uses local time down to the second. Two captures begun within one second get the same
  // name, but each dialog puts its file in a temporary folder of its own, so the files don't meet.
  const time_t now = ::time(nullptr);
  struct tm local {};
  (void)::localtime_r(&now, &local);
  // The finished name is 24 characters plus the terminating zero, well within the 64.
  char name[64];
  (void)std::strftime(name, sizeof name, "tape-%Y%m%d-%H%M%S.wav", &local);
  return QString::fromLatin1(name);
}

// Order and count are kept, since titles and cells are matched by position in the tree.
QStringList AsQStrings(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list << QString::fromStdString(text);
  return list;
}

QStringList ColumnTitles() { return AsQStrings(tape::CaptureColumnTitles()); }

QStringList Columns(const tape::Record& record) { return AsQStrings(tape::CaptureColumns(record)); }

// Copies the capture to where the user wants it, through the replacing
// output: an earlier file there survives a copy that fails.
void CopyThroughReplacingOutput(const std::string& from, const std::string& target) {
  // Opened as binary, so that the bytes of the WAV are read unaltered.
  std::ifstream in(from, std::ios::binary);
  if (!in) throw IoFailure("Cannot read the capture", EIO);
  OutputTextFile file;
  ReplacingOutput output = ReplacingOutput::OpenFile(target, LineEnding::CrLf, file);
  std::vector<char> buffer(1 << 16);
  // The last read usually comes up short and sets the fail and end flags, yet gcount() still tells
  // how many bytes arrived. A file of 150000 bytes goes through as 65536, 65536 and 18928, and
  // then the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) file.Write({buffer.data(), static_cast<std::size_t>(in.gcount())});
  }
  // The end of the file also leaves the stream failed; bad() singles out a real read error.
  // Throwing here skips PutInPlace(), so a half-read capture doesn't take the target's place.
  if (in.bad()) throw IoFailure("Cannot read the capture", EIO);
  file.Close();
  output.PutInPlace();
}

// Tells the dialog, on its own thread, what the capture thread sees.
class DialogListener : public audio::CaptureListener {
 public:
  // The callbacks are stored as copies and run on the dialog's thread, not the caller's, so they
  // may touch widgets without a lock. The dialog is not owned and must outlive the capture thread.
  DialogListener(RecordDialog* dialog, std::function<void(double, double)> level,
                 std::function<void(const tape::Record&)> record,
                 std::function<void(const audio::LostSound&)> loss)
      : dialog_(dialog), level_(std::move(level)), record_(std::move(record)), loss_(std::move(loss)) {}

  // The queued call carries its own copy of the callback and the values. It may still be waiting
  // when the worker has ended and let go of this listener, so it must not capture the listener
  // itself.
  void Level(double peak, double seconds) override {
    QMetaObject::invokeMethod(dialog_, [show = level_, peak, seconds] { show(peak, seconds); },
                              Qt::QueuedConnection);
  }
  // The record is copied into the queued call, because the reference need not be valid any more
  // when the dialog's thread gets to it.
  void RecordRead(const tape::Record& record) override {
    QMetaObject::invokeMethod(dialog_, [add = record_, record] { add(record); },
                              Qt::QueuedConnection);
  }
  void SoundLost(const audio::LostSound& lost) override {
    QMetaObject::invokeMethod(dialog_, [add = loss_, lost] { add(lost); }, Qt::QueuedConnection);
  }

 private:
  RecordDialog* dialog_;
  std::function<void(double, double)> level_;
  std::function<void(const tape::Record&)> record_;
  std::function<void(const audio::LostSound&)> loss_;
};

}  // namespace

RecordDialog::RecordDialog(QWidget* parent, audio::CaptureSettings settings)
    : QDialog(parent), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("RecordDialog"));
  setWindowTitle(QStringLiteral("Record from cassette"));
  auto* layout = new QVBoxLayout(this);

  Status = new QLabel(QStringLiteral("Starting..."), this);
  Status->setTextFormat(Qt::PlainText);
  layout->addWidget(Status);

  auto* meterRow = new QHBoxLayout;
  Level = new QProgressBar(this);
  Level->setRange(0, kMeterFloor);
  Level->setTextVisible(false);
  Level->setAccessibleName(QStringLiteral("Level"));
  Elapsed = new QLabel(QStringLiteral("0:00.0"), this);
  meterRow->addWidget(Level, 1);
  meterRow->addWidget(Elapsed);
  layout->addLayout(meterRow);

  auto* caption = new QLabel(QStringLiteral("&Records found:"), this);
  Records = new QTreeWidget(this);
  Records->setRootIsDecorated(false);
  Records->setHeaderLabels(ColumnTitles());
  Records->header()->setStretchLastSection(false);
  // Each column as wide as its title and cells: all seven fit the dialog.
  Records->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  caption->setBuddy(Records);
  layout->addWidget(caption);
  layout->addWidget(Records, 1);

  Faults = new QListWidget(this);
  Faults->setObjectName(QStringLiteral("Faults"));
  Faults->setAccessibleName(QStringLiteral("Faults and notes"));
  // About four lines of text; a longer account scrolls instead of squeezing the record list.
  Faults->setMaximumHeight(Faults->fontMetrics().height() * 4);
  Faults->hide();
  layout->addWidget(Faults);

  auto* buttons = new QDialogButtonBox(this);
  // Stop, Load and Save have the action role, which by itself neither accepts nor rejects. Closing
  // goes through the slots connected below and so through done(), which may refuse it.
  StopButton = buttons->addButton(QStringLiteral("&Stop"), QDialogButtonBox::ActionRole);
  LoadButton = buttons->addButton(QStringLiteral("&Load record"), QDialogButtonBox::ActionRole);
  SaveButton = buttons->addButton(QStringLiteral("Save &WAV..."), QDialogButtonBox::ActionRole);
  CloseButton = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(StopButton, &QPushButton::clicked, this, &RecordDialog::Stop);
  connect(LoadButton, &QPushButton::clicked, this, &RecordDialog::LoadChosen);
  connect(SaveButton, &QPushButton::clicked, this, &RecordDialog::SaveCapture);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  // Return on a row reaches Load as the dialog's default button; the row's
  // own activation by that key would be a second Load, asking again what
  // the first was just answered.
  connect(Records, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (LoadButton->isEnabled()) LoadChosen();
  });
  // A change of the current row decides whether Load is enabled, so the buttons are worked out
  // again, also when the list is cleared or filled by code.
  connect(Records, &QTreeWidget::currentItemChanged, this, &RecordDialog::UpdateButtons);
  // What the dialog shows goes into a note about the tape (or a spreadsheet).
  (void)new QShortcut(QKeySequence::Copy, Records, this, &RecordDialog::CopyList, Qt::WidgetShortcut);
  resize(620, 360);
  // Comes last because it uses the widgets and connections made above. Calls queued by the worker
  // wait until the event loop runs, so they don't meet a half-built dialog.
  Start();
}

// Covers a dialog destroyed while the capture still runs. The worker uses `this` and stop_, so it
// is joined before the members go, and destroying a joinable std::thread would end the program.
// After Ended() the thread is already joined and nothing is waited for.
RecordDialog::~RecordDialog() {
  stop_.store(true);
  if (worker_.joinable()) worker_.join();
}

void RecordDialog::Start() {
  // A path given by the caller is kept. Otherwise the capture goes into the temporary folder,
  // which is removed with the dialog; that is why an unsaved capture is lost on closing.
  if (settings_.wavPath.empty()) {
    const QString name = CaptureName();
    settings_.wavPath = folder_.filePath(name).toStdString();
    settings_.originName = name.toStdString();
  }
  // Set before UpdateButtons(), which reads it to enable Stop and hold back Load and Save.
  capturing_ = true;
  UpdateButtons();
  StopButton->setDefault(true);
  StopButton->setFocus();
  auto listener = std::make_shared<DialogListener>(
      this, [this](double peak, double seconds) { ShowLevel(peak, seconds); },
      [this](const tape::Record& record) { AddRecord(record); },
      [this](const audio::LostSound& lost) { AddLoss(lost); });
  // The worker gets its own copy of the settings and shares the listener's ownership. Of the
  // dialog's state it reads stop_ alone, which is atomic; the results travel back in queued calls.
  worker_ = std::thread([this, listener, settings = settings_] {
    audio::CaptureOutcome outcome;
    QString failure;
    // An exception leaving a thread's function would end the program, so it becomes a text for the
    // status line.
    try {
      outcome = audio::Capture(settings, *listener, stop_);
    } catch (const std::exception& error) {  // SoundFailure, IoFailure
      failure = QString::fromLocal8Bit(error.what());
    }
    // The worker's last act. Calls queued for the dialog run in the order they were posted, so
    // levels, records and losses reported before this one are handled before Ended().
    QMetaObject::invokeMethod(this, [this, outcome, failure] { Ended(outcome, failure); },
                              Qt::QueuedConnection);
  });
}

// Raises the flag and returns without waiting, so the window stays alive while the capture winds
// up. Ended() does the join and the rest.
void RecordDialog::Stop() {
  stop_.store(true);
  StopButton->setEnabled(false);
  Status->setText(QStringLiteral("Stopping..."));
}

void RecordDialog::ShowLevel(double peak, double seconds) {
  if (!capturing_) return;
  // Silence is set to the floor directly, as the logarithm of zero is minus infinity. A peak of
  // 0.1 is -20 dB and fills 40 of the 60 steps; 0.001 is -60 dB and shows empty. Peaks above 1.0
  // are clamped to a full bar.
  const double decibels = peak > 0.0 ? 20.0 * std::log10(peak) : -kMeterFloor;
  Level->setValue(static_cast<int>(std::lround(std::clamp(decibels + kMeterFloor, 0.0,
                                                          static_cast<double>(kMeterFloor)))));
  Elapsed->setText(ElapsedText(seconds));
  // Levels still arrive after Stop and must not overwrite "Stopping...".
  if (!stop_.load()) {
    Status->setText(QStringLiteral("Recording from the cassette deck into %1")
                        .arg(QString::fromStdString(settings_.originName)));
  }
}

void RecordDialog::AddRecord(const tape::Record& record) {
  // A record that fits no memory is told among the faults and kept out of both the list and
  // records_. Row n of the list must stay records_[n], because LoadChosen() uses the row as an
  // index.
  if (tape::FitsNoMemory(record)) {
    Faults->addItems(AccountLines(tape::TapeOfRecord(record), QString::fromStdString(settings_.originName)));
    Faults->show();
    return;
  }
  records_.push_back(record);
  auto* item = new QTreeWidgetItem(Records, Columns(record));
  // Selects the first record, and leaves a row the user has chosen alone when later ones arrive.
  if (Records->currentItem() == nullptr) Records->setCurrentItem(item);
  emit recordListed(Records->indexOfTopLevelItem(item));
}

void RecordDialog::AddLoss(const audio::LostSound& lost) {
  const tape::Fault fault = audio::LostSoundFault(lost);
  Faults->addItem(QString::fromStdString(fault.where + ": " + fault.what));
  Faults->show();
}

void RecordDialog::Ended(const audio::CaptureOutcome& outcome, const QString& failure) {
  // Doesn't hold up the window for long: the worker posted this call as its last step.
  worker_.join();
  capturing_ = false;
  // Decides whether Save is offered and whether MayDiscard() has anything to ask about.
  kept_ = outcome.saved;
  Level->setValue(0);
  if (!failure.isEmpty()) {
    Status->setText(QStringLiteral("Cannot record: %1").arg(failure));
  } else {
    // The list and the account as opening the capture as a file gives them
    // (copies merged, records past $FFFF left out), with the sound it lost.
    tape_ = audio::CapturedTape(outcome, settings_, tape::TapeReadOptions{});
    // The live list is replaced, as merging copies can change the number and order of records.
    // From here a row is also an index into tape_.records, which chosenIndex() relies on.
    records_ = tape_.records;
    Records->clear();
    for (const tape::Record& record : records_) new QTreeWidgetItem(Records, Columns(record));
    if (!records_.empty()) Records->setCurrentItem(Records->topLevelItem(0));
    Elapsed->setText(ElapsedText(outcome.seconds));
    QString text = QStringLiteral("%1 recorded, %2 record(s)")
                       .arg(ElapsedText(outcome.seconds))
                       .arg(records_.size());
    // A capture broken off by the device or by writing is no exception here: the reason goes in
    // front of the text and what was recorded stays listed.
    if (outcome.end == audio::CaptureEnd::DeviceFailed ||
        outcome.end == audio::CaptureEnd::WriteFailed) {
      text = QString::fromStdString(outcome.failure) + QStringLiteral("; ") + text;
    }
    if (!outcome.saved) {
      text += QStringLiteral("; the capture could not be kept: ") +
              QString::fromStdString(outcome.saveFailure);
    }
    Status->setText(text);
    ShowAccount();
  }
  UpdateButtons();
  (Records->topLevelItemCount() > 0 ? static_cast<QWidget*>(Records) : CloseButton)->setFocus();
  emit captureEnded();
  // done() was asked for during the capture and put off. The wish is cleared before done() runs
  // again, now with capturing_ false, so it reaches the question about unsaved sound.
  if (pendingClose_) {
    const int result = *pendingClose_;
    pendingClose_.reset();
    done(result);
  }
}

void RecordDialog::ShowAccount() {
  // Losses shown live are removed first, since the account tells them again.
  Faults->clear();
  Faults->addItems(AccountLines(tape_, QString::fromStdString(settings_.originName)));
  Faults->setVisible(Faults->count() > 0);
}

void RecordDialog::UpdateButtons() {
  StopButton->setEnabled(capturing_ && !stop_.load());
  LoadButton->setEnabled(!capturing_ && Records->currentItem() != nullptr);
  SaveButton->setEnabled(!capturing_ && kept_);
  // Return belongs to Stop while capturing; afterwards it passes to Load, if there is a row to
  // load.
  if (!capturing_) {
    StopButton->setDefault(false);
    LoadButton->setDefault(LoadButton->isEnabled());
  }
}

void RecordDialog::CopyList() {
  QStringList lines = {Status->text(), ColumnTitles().join(QLatin1Char('\t'))};
  for (int row = 0; row < Records->topLevelItemCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < Records->columnCount(); ++column) {
      cells << Records->topLevelItem(row)->text(column);
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  if (Faults->count() > 0) lines << QString();
  for (int row = 0; row < Faults->count(); ++row) lines << Faults->item(row)->text();
  QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void RecordDialog::LoadChosen() {
  const int row = Records->indexOfTopLevelItem(Records->currentItem());
  // With no current row the index is -1. The check against records_ guards the lookups below.
  if (capturing_ || row < 0 || static_cast<std::size_t>(row) >= records_.size()) return;
  const auto index = static_cast<std::size_t>(row);
  // A saved copy is preferred because it outlives the dialog, unlike a file in the temporary
  // folder.
  const std::string captureFile = savedPath_.empty() ? settings_.wavPath : savedPath_;
  // The damage is asked about while the capture is still here: a No leaves
  // the user both, where asking after the capture was let go left neither.
  const bool damaged =
      tape::NextOpeningStep(tape_, index, false).step == tape::OpeningStep::ConsentToDamage;
  if (damaged && !AskToLoadDamaged(this, DamagedRecordQuestion(
                                             QFile::decodeName(NamePart(captureFile).c_str()),
                                             records_[index]))) {
    return;
  }
  // Set before accept(), which runs done(). If the user then declines to discard the capture,
  // done() clears the choice again and the dialog stays open.
  chosen_ = index;
  damageAgreed_ = damaged;
  captureFile_ = captureFile;
  accept();
}

void RecordDialog::SaveCapture() {
  QFileDialog dialog(this, QStringLiteral("Save the capture as"));
  dialog.setObjectName(QStringLiteral("SaveCaptureDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("WAV files (*.wav)"));
  dialog.setDefaultSuffix(QStringLiteral("wav"));
  dialog.selectFile(QString::fromStdString(settings_.originName));
  if (ExecModal(dialog, this) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString target = dialog.selectedFiles().constFirst();
  try {
    CopyThroughReplacingOutput(settings_.wavPath, target.toStdString());
  } catch (const IoFailure& failure) {
    ShowMessage(this, QStringLiteral("Saving file %1 failed: %2")
                          .arg(target, QString::fromLocal8Bit(failure.what())));
    return;
  }
  // Reached after a complete copy; a failed one leaves saved_ as it was, so closing an unsaved
  // capture still asks.
  saved_ = true;
  savedPath_ = target.toStdString();
  Status->setText(Status->text() + QStringLiteral("; saved as ") + target);
}

bool RecordDialog::MayDiscard() {
  // Without a kept file there is nothing to lose, and a saved one is already where the user wants
  // it.
  if (!kept_ || saved_) return true;
  QMessageBox box(QMessageBox::Question, kApplicationTitle,
                  QStringLiteral("The recording %1 has not been saved.\n\nClose without saving it?")
                      .arg(QString::fromStdString(settings_.originName)),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("DiscardCaptureQuestion"));
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  // Return and Escape both mean No, so the recording is discarded only by a deliberate Yes.
  box.setEscapeButton(QMessageBox::No);
  ExecModal(box, this);
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

void RecordDialog::done(int result) {
  if (capturing_) {
    // The capture ends first; the dialog closes once it has.
    pendingClose_ = result;
    Stop();
    return;
  }
  if (!MayDiscard()) {
    // The dialog stays open, so a choice left by LoadChosen() must not look like a finished one to
    // the caller.
    chosen_.reset();
    damageAgreed_ = false;
    return;
  }
  QDialog::done(result);
}

}  // namespace vellmor::window
