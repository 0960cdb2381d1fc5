// SPDX-License-Identifier: MIT
#include "mainform.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QPixmap>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include "help_page.h"
#include "help_start.h"
#include "io_failure.h"
#include "local_path.h"
#include "copies.h"
#include "message_boxes.h"
#include "record_choice_dialog.h"
#include "record_dialog.h"
#include "screen_placement.h"
#include "any_tape.h"
#include "sound_file.h"
#include "memory_image.h"
#include "tape_assembly.h"
#include "tape_file.h"
#include "tape_opening.h"
#include "tape_messages.h"
#include "replacing_output.h"
#include "tape_text.h"

namespace {

const QString kAboutText = QStringLiteral("Convert KIM-1 cassette dumps to text file Vellmor V1.3");

// Shows as "All files (*.*)" but also lists and accepts names without a dot,
// which Qt's own "*.*" would hide.
const QString kAllFilesFilter = QStringLiteral("All files (*.*) (*)");

std::string ToLocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromLocal(const std::string& text) { return QFile::decodeName(text.c_str()); }

// The icon as raw pixels (packaging/vellmor.svg rendered at 48 px, RGBA): a
// PNG would mean an image decoder, and a search for image plugins, before the
// window is first painted.
QIcon ProgramIcon() {
  constexpr int kSide = 48;
  QFile file(QStringLiteral(":/icons/vellmor-48.rgba"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray pixels = file.readAll();
  if (pixels.size() != kSide * kSide * 4) return {};
  const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), kSide, kSide,
                     QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image));
}

// Return in the name field while its completion list is up closes the dialog,
// but the completer drops its list only once the field has lost the focus,
// which a closed dialog's field learns too late: the list would stay on
// screen and take the user's next click. Closing the dialog closes the list,
// and parts the completer from the field (which hides the list), so that a
// folder listing that arrives later cannot bring it back; the field takes
// its completer again when it next gets the focus.
void CloseCompletionWithDialog(QFileDialog* dialog) {
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
    for (const QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
      if (QCompleter* completer = field->completer()) completer->setWidget(nullptr);
    }
  });
}

// The one local file (not a folder) that a drop carries; nothing for
// several files, a remote address, text or anything else.
std::optional<QString> DroppedDump(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return std::nullopt;
  const QString path = urls.first().toLocalFile();
  if (path.isEmpty() || QFileInfo(path).isDir()) return std::nullopt;
  return path;
}

// While a recording is read the event loop goes on, before its progress
// dialog shows too: no other command and no drop may start meanwhile.
class CommandsPaused {
 public:
  explicit CommandsPaused(TMainform& form) : form_(form), accepted_(form.acceptDrops()) {
    form_.ManMenu->setEnabled(false);
    form_.setAcceptDrops(false);
  }
  ~CommandsPaused() {
    form_.ManMenu->setEnabled(true);
    form_.setAcceptDrops(accepted_);
  }
  CommandsPaused(const CommandsPaused&) = delete;
  CommandsPaused& operator=(const CommandsPaused&) = delete;

 private:
  TMainform& form_;
  bool accepted_;
};

// Told by content as the command-line programs tell it. A sound file that
// cannot be read still is a recording, and says why; a file that cannot be
// looked at is left to the open as a dump, which reports it as it always did.
struct SoundCheck {
  bool isSound = false;
  QString failure;
};

SoundCheck CheckSound(const std::string& path) {
  try {
    if (!vellmor::tape::IsRecording(path)) return {};
  } catch (const vellmor::IoFailure&) {
    return {};
  }
  try {
    (void)vellmor::tape::SoundFile::Open(path);
    return {true, {}};
  } catch (const vellmor::IoFailure& failure) {
    return {true, QString::fromLocal8Bit(failure.what())};
  }
}

QString DefaultTextFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // A fresh account may have no documents folder yet; proposing a file in a
  // folder that does not exist would only make the first conversion fail.
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

TMainform::TMainform(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(vellmor::kApplicationTitle);
  setWindowIcon(ProgramIcon());
  // Position and size of the area inside the frame; the menu bar is part of
  // it. A smaller screen moves the window as little as it must (KeepOnScreen).
  setGeometry(452, 379, 569, 292);
  setAcceptDrops(true);
  CreateMenu();
  CreateInfoMemo();
  LastTextChoice_ = QDir(DefaultTextFolder()).filePath(QStringLiteral("test.asm"));
  InstalledHelpPage = vellmor::InstalledHelpPage();
  FormCreate(this);
}

void TMainform::CreateMenu() {
  ManMenu = menuBar();
  // A global (desktop) menu bar would take the 20 pixels out of the window.
  ManMenu->setNativeMenuBar(false);
  ManMenu->setFixedHeight(20);

  // The mnemonics underline letters the titles have anyway, so what the
  // menu bar shows stays as it is; they also keep Alt+F out of the box.
  MenuFile = ManMenu->addMenu(QStringLiteral("&File"));
  MenuOpenFile = AddCommand(MenuFile, QStringLiteral("Open KIM tape file"), &TMainform::MenuOpenFileClick);
  MenuConvert = AddCommand(MenuFile, QStringLiteral("Convert to text file"), &TMainform::MenuConvertClick);
  MenuExit = AddCommand(MenuFile, QStringLiteral("Exit"), &TMainform::MenuExitClick);

  MenuTape = ManMenu->addMenu(QStringLiteral("&Tape"));
  MenuRecord = AddCommand(MenuTape, QStringLiteral("Record from cassette..."), &TMainform::MenuRecordClick);

  HelpMenu = ManMenu->addMenu(QStringLiteral("&Help"));
  MenuHelp = AddCommand(HelpMenu, QStringLiteral("Help"), &TMainform::MenuHelpClick);
  MenuAbout = AddCommand(HelpMenu, QStringLiteral("About"), &TMainform::MenuAboutClick);

  // Shown beside the items, which keep their captions.
  MenuOpenFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  MenuConvert->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  MenuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  MenuHelp->setShortcut(QKeySequence(Qt::Key_F1));
}

QAction* TMainform::AddCommand(QMenu* menu, const QString& caption, Handler handler) {
  QAction* action = menu->addAction(caption);
  connect(action, &QAction::triggered, this, [this, handler, action] { RunCommand(handler, action); });
  return action;
}

void TMainform::CreateInfoMemo() {
  auto* clientArea = new QWidget(this);
  setCentralWidget(clientArea);
  // Fixed place and size, no layout: resizing the window leaves the box as it is.
  InfoMemo = new QPlainTextEdit(clientArea);
  InfoMemo->setGeometry(24, 16, 488, 176);
  InfoMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Long paths have no spaces; they wrap anywhere rather than run out of sight.
  InfoMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  InfoMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The vertical bar comes when the lines no longer fit, as Linux text boxes
  // do; an empty one would also cost a thread and a paint before the window
  // is first shown.
  InfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  InfoMemo->setPlainText(QStringLiteral("InfoMemo"));
  // Dropped files go to the window (which opens them), never as text into the box.
  InfoMemo->setAcceptDrops(false);
  InfoMemo->setFocus();
}

QFileDialog* TMainform::NewFileDialog(const QString& title) {
  auto* dialog = new QFileDialog(this, title);
  // The desktop's own dialogs can neither show this filter text nor be told
  // to accept a missing folder.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  // Any typed name is taken as it is; opening or creating it says what is wrong.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(kAllFilesFilter);
  CloseCompletionWithDialog(dialog);
  return dialog;
}

QFileDialog* TMainform::OpenDialog() {
  if (!OpenJuniorFile) {
    OpenJuniorFile = NewFileDialog(QStringLiteral("Open existing file"));
    OpenJuniorFile->setAcceptMode(QFileDialog::AcceptOpen);
  }
  return OpenJuniorFile;
}

QFileDialog* TMainform::SaveDialog() {
  if (!SavetoASMfile) {
    SavetoASMfile = NewFileDialog(QStringLiteral("Save to assembler text file"));
    SavetoASMfile->setAcceptMode(QFileDialog::AcceptSave);
    SavetoASMfile->setOption(QFileDialog::DontConfirmOverwrite);
    SavetoASMfile->setDefaultSuffix(QStringLiteral("asm"));
  }
  return SavetoASMfile;
}

bool TMainform::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  // Before it is first mapped; again once the window manager has framed it
  // (its first activation), when the frame's size is known.
  if (event->type() == QEvent::Show && !WasShown_) {
    WasShown_ = true;
    KeepOnScreen();
  }
  // Dialogs and message boxes give the focus back to this window; only the
  // very first activation counts.
  if (event->type() == QEvent::WindowActivate && !WasActivated_) {
    WasActivated_ = true;
    KeepOnScreen();
    RunCommand(&TMainform::FormActivate, this);
    if (!PendingDump_.isEmpty()) OpenLater(PendingDump_, true);
  }
  return handled;
}

void TMainform::KeepOnScreen() {
  // The screen the window's place is on; a place beyond every screen goes
  // to the primary one.
  const QScreen* screen = QGuiApplication::screenAt(geometry().topLeft());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect frame = frameGeometry();
  const QPoint place = vellmor::window::PlaceOnScreen(frame, screen->availableGeometry());
  if (place != frame.topLeft()) move(place);
}

void TMainform::RunCommand(Handler handler, QObject* sender) {
  QString failure;
  try {
    ++CommandsRunning_;
    const auto done = qScopeGuard([this] { --CommandsRunning_; });
    (this->*handler)(sender);
    return;
  } catch (const std::exception& error) {
    failure = QString::fromLocal8Bit(error.what());
  } catch (...) {
    failure = QStringLiteral("Unknown failure");
  }
  ReportFailure(failure);
}

void TMainform::ReportFailure(const QString& failure) {
  if (vellmor::ShowErrorReport(this, failure) == vellmor::ReportAnswer::Abort) {
    // "Kill the program": no clean-up, nothing flushed, nothing asked.
    std::_Exit(0);
  }
}

bool TMainform::IsBusy() const {
  return CommandsRunning_ > 0 || QApplication::activeModalWidget() != nullptr;
}

void TMainform::AddLine(const QString& line) { InfoMemo->appendPlainText(line); }

void TMainform::ShowAccount(const vellmor::tape::Tape& tape) {
  // What the command line says of the same tape, every fault and note: a
  // repair or a record left out is never passed over in silence.
  for (const QString& line : vellmor::window::AccountLines(tape, ShownName())) AddLine(line);
}

std::optional<QString> TMainform::ChoosePath(QFileDialog* dialog, QString& lastChoice) {
  if (lastChoice.isEmpty()) {
    // Never the working folder: that is where the program was started from.
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(QString());
  } else {
    const QFileInfo last(lastChoice);
    dialog->setDirectory(last.absolutePath());
    dialog->selectFile(last.fileName());
  }
  if (vellmor::ExecModal(*dialog, this) != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  lastChoice = chosen.first();
  return lastChoice;
}

void TMainform::FormActivate(QObject*) {
  State_.Init();
  InfoMemo->clear();
}

void TMainform::FormCreate(QObject*) {}

void TMainform::MenuOpenFileClick(QObject*) {
  // Forget the previous dump first: a cancelled dialog leaves nothing loaded.
  State_.Init();
  LoadedDump_.reset();
  LoadDump(ChoosePath(OpenDialog(), LastDumpChoice_));
}

void TMainform::OpenPendingDump(QObject*) {
  State_.Init();
  LoadedDump_.reset();
  // The open dialog then starts where this dump is, as after choosing it there.
  LastDumpChoice_ = std::exchange(PendingDump_, QString());
  LoadDump(LastDumpChoice_, std::exchange(PendingFromCommandLine_, false));
}

void TMainform::OpenLater(const QString& path, bool fromCommandLine) {
  PendingDump_ = QFileInfo(path).absoluteFilePath();
  PendingFromCommandLine_ = fromCommandLine;
  // Queued: a drop or an activation is still being handled, and the open may
  // show a message.
  QMetaObject::invokeMethod(
      this, [this] { RunCommand(&TMainform::OpenPendingDump, this); }, Qt::QueuedConnection);
}

void TMainform::dragEnterEvent(QDragEnterEvent* event) {
  if (!IsBusy() && DroppedDump(event->mimeData())) event->acceptProposedAction();
}

void TMainform::dragMoveEvent(QDragMoveEvent* event) {
  if (!IsBusy() && DroppedDump(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TMainform::dropEvent(QDropEvent* event) {
  // The drag may have been accepted before the command or the modal window came.
  const std::optional<QString> path = IsBusy() ? std::nullopt : DroppedDump(event->mimeData());
  if (!path) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  OpenLater(*path, false);
}

void TMainform::LoadDump(const std::optional<QString>& path, bool tellReason) {
  if (path) {
    try {
      const std::optional<std::string> local = vellmor::LocalPath(*path);
      // Two files look like the chosen name: reading either could be wrong.
      if (!local) {
        State_.JuniorFileName = ToLocalPath(*path);
        throw vellmor::IoFailure("Ambiguous file name", EINVAL);
      }
      State_.OpenJuniorFile(*local);
      LoadedDump_ = vellmor::IdentityOfPath(*local);
    } catch (const vellmor::IoFailure& failure) {
      ReportOpenFailure(tellReason ? QString::fromLocal8Bit(failure.what()) : QString());
    }
  }
  if (!State_.JuniorFileIsOpen) {
    ForgetLoadedBytes();
    return;
  }
  if (const SoundCheck sound = CheckSound(State_.JuniorFileName); sound.isSound) {
    State_.Init();  // the sound file is read through its own handle
    if (!sound.failure.isEmpty()) {
      ForgetLoadedBytes();
      vellmor::ShowMessage(this, vellmor::window::RecordingFailureMessage(ShownName(), sound.failure));
      return;
    }
    LoadRecording(State_.JuniorFileName);
    return;
  }
  std::optional<vellmor::tape::Tape> read;
  try {
    read = vellmor::tape::ReadTape(State_.JuniorFile, State_.JuniorFileName);
  } catch (const vellmor::IoFailure& failure) {
    // The file opened but cannot be read (an I/O error, a file of the
    // kernel's): still the open's failure, about this file.
    State_.Init();
    ForgetLoadedBytes();
    ReportOpenFailure(QString::fromLocal8Bit(failure.what()));
    return;
  }
  const vellmor::tape::Tape& tape = *read;
  State_.JuniorFileIsOpen = false;
  if (!tape.refusal.empty()) {
    ForgetLoadedBytes();
    const std::size_t limit = tape.form == vellmor::tape::TapeForm::PaperTape
                                  ? vellmor::tape::kLargestPaperTape
                                  : vellmor::tape::kLargestDump;
    vellmor::ShowMessage(this, vellmor::window::TooLargeMessage(ShownName(), limit));
    return;
  }
  const std::optional<vellmor::tape::MemoryImage> image = ImageToLoad(tape);
  if (image) {
    LoadBytes(vellmor::tape::OriginText(*image), image->bytes);
    for (const vellmor::tape::Gap& gap : image->gaps) AddLine(vellmor::window::GapLine(gap));
  } else {
    ForgetLoadedBytes();
  }
  ShowAccount(tape);
}

void TMainform::ReportOpenFailure(const QString& reason) {
  QString message = QStringLiteral("Opening file ") + ShownName() + QStringLiteral(" failed");
  if (!reason.isEmpty()) message += QStringLiteral(": ") + reason;
  vellmor::ShowMessage(this, message);
}

std::optional<vellmor::tape::MemoryImage> TMainform::ImageToLoad(const vellmor::tape::Tape& tape) {
  bool damageConsented = false;
  for (;;) {
    vellmor::tape::Opening opening = vellmor::tape::NextOpeningStep(tape, std::nullopt, damageConsented);
    switch (opening.step) {
      case vellmor::tape::OpeningStep::Load:
        return std::move(opening.image);
      case vellmor::tape::OpeningStep::ConsentToDamage:
        if (!vellmor::AskToLoadDamaged(this, vellmor::window::PaperTapeFaultQuestion(ShownName(), tape.faults))) {
          return std::nullopt;
        }
        damageConsented = true;
        break;
      case vellmor::tape::OpeningStep::Failed:
        vellmor::ShowMessage(this, vellmor::window::NothingReadMessage(ShownName(), tape.faults));
        return std::nullopt;
      case vellmor::tape::OpeningStep::ChooseRecord:  // a recording: not read by this path
      case vellmor::tape::OpeningStep::Cancelled:
        return std::nullopt;
    }
  }
}

void TMainform::LoadRecording(const std::string& path) {
  std::optional<vellmor::tape::RecordingReading> reading;
  try {
    const CommandsPaused paused(*this);
    reading = vellmor::window::DecodeWithProgress(this, DecodeRecording, path, ShownName(),
                                                  RecordingProgressDelay);
  } catch (const vellmor::IoFailure& failure) {
    ForgetLoadedBytes();
    vellmor::ShowMessage(this, vellmor::window::RecordingFailureMessage(
                                   ShownName(), QString::fromLocal8Bit(failure.what())));
    return;
  }
  if (!reading) {  // cancelled
    ForgetLoadedBytes();
    return;
  }
  // The library decides what the recording holds and what must be asked;
  // the window asks it and shows the answer.
  const bool anyRecordRead = !reading->records.empty();
  std::vector<vellmor::tape::RecordingReading> readings;
  readings.push_back(std::move(*reading));
  LoadRecordingTape(
      vellmor::tape::TapeFromRecordings(std::move(readings), path, vellmor::tape::TapeReadOptions{}),
      std::nullopt, anyRecordRead);
}

void TMainform::LoadRecordingTape(const vellmor::tape::Tape& tape, std::optional<std::size_t> chosen,
                                  bool anyRecordRead, bool damageConsented) {
  // Loaded or not, the box tells what the tape holds, after the record's
  // information line when one was loaded.
  OpenRecordingTape(tape, chosen, anyRecordRead, damageConsented);
  ShowAccount(tape);
}

void TMainform::OpenRecordingTape(const vellmor::tape::Tape& tape, std::optional<std::size_t> chosen,
                                  bool anyRecordRead, bool damageConsented) {
  for (;;) {
    const vellmor::tape::Opening opening = vellmor::tape::NextOpeningStep(tape, chosen, damageConsented);
    switch (opening.step) {
      case vellmor::tape::OpeningStep::Cancelled:
        ForgetLoadedBytes();
        return;
      case vellmor::tape::OpeningStep::Failed:
        ForgetLoadedBytes();
        // Records read yet all left out (they run past $FFFF) are named, not
        // hidden behind "no record found".
        vellmor::ShowMessage(this, !anyRecordRead
                                       ? vellmor::window::NoRecordFoundMessage(ShownName())
                                       : vellmor::window::RecordingFailureMessage(
                                             ShownName(), FromLocal(opening.failure)));
        return;
      case vellmor::tape::OpeningStep::ChooseRecord: {
        vellmor::window::RecordChoiceDialog dialog(tape.records, ShownName(), this);
        if (vellmor::ExecModal(dialog, this) != QDialog::Accepted || dialog.chosenRecord() < 0) {
          ForgetLoadedBytes();
          return;
        }
        chosen = static_cast<std::size_t>(dialog.chosenRecord());
        break;
      }
      case vellmor::tape::OpeningStep::ConsentToDamage:
        if (!vellmor::AskToLoadDamaged(this, vellmor::window::DamagedRecordQuestion(
                                                 ShownName(), tape.records[chosen.value_or(0)]))) {
          ForgetLoadedBytes();
          return;
        }
        damageConsented = true;
        break;
      case vellmor::tape::OpeningStep::Load: {
        (void)LoadBytes(opening.origin, opening.image.bytes);
        return;
      }
    }
  }
}

bool TMainform::LoadBytes(const std::string& origin, const std::vector<std::uint8_t>& bytes) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (State_.LoadJuniorBytes(State_.JuniorFileName, origin, view)) {
    case vellmor::LoadOutcome::NothingOpen:
      break;
    case vellmor::LoadOutcome::TooLarge:
      vellmor::ShowMessage(this, vellmor::window::TooLargeMessage(ShownName(), vellmor::tape::kLargestDump));
      break;
    case vellmor::LoadOutcome::Loaded:
      AddLine(FromLocal(State_.TapeInfoLine()));
      return true;
  }
  return false;
}

void TMainform::MenuRecordClick(QObject*) {
  vellmor::window::RecordDialog dialog(this);
  if (vellmor::ExecModal(dialog, this) != QDialog::Accepted || !dialog.chosenIndex()) return;
  LoadCapturedRecord(dialog.captureFile(), dialog.capturedTape(), *dialog.chosenIndex(),
                     dialog.damageAgreed());
}

void TMainform::LoadCapturedRecord(const std::string& capturePath, const vellmor::tape::Tape& capture,
                                   std::size_t chosen, bool damageAgreed) {
  State_.Init();
  State_.JuniorFileName = capturePath;
  LoadedDump_ = vellmor::IdentityOfPath(capturePath);
  LoadRecordingTape(capture, chosen, true, damageAgreed);
}

void TMainform::ForgetLoadedBytes() {
  // With no file open, loading clears the buffer and the kind.
  (void)State_.LoadJuniorFile();
}

QString TMainform::ShownName() const { return FromLocal(vellmor::NamePart(State_.JuniorFileName)); }

void TMainform::MenuConvertClick(QObject*) {
  if (!State_.IsMicroAde && !State_.IsCWMoser) {
    vellmor::ShowMessage(this, QStringLiteral("Not a text file"));
    return;
  }
  const auto path = ChoosePath(SaveDialog(), LastTextChoice_);
  if (!path) return;
  // An existing file is replaced only once the new text is complete: a
  // failure while writing leaves it as it was.
  std::optional<vellmor::ReplacingOutput> output;
  try {
    const std::optional<std::string> local = vellmor::LocalPath(*path);
    if (!local) {
      State_.AsmFileName = ToLocalPath(*path);
      throw vellmor::IoFailure("Invalid filename", EINVAL);
    }
    if (LoadedDump_ && vellmor::IdentityOfPath(*local) == LoadedDump_) {
      State_.AsmFileName = *local;
      throw vellmor::IoFailure("Refusing to overwrite the tape file", EEXIST);
    }
    output.emplace(vellmor::ReplacingOutput::Open(State_, *local, vellmor::LineEnding::CrLf));
  } catch (const vellmor::IoFailure& failure) {
    vellmor::ShowMessage(this, QStringLiteral("Error opening text file: ") +
                                   QString::fromLocal8Bit(failure.what()));
    return;
  }
  AddLine(QStringLiteral("Text file created ") + FromLocal(State_.AsmFileName) +
          QStringLiteral(", conversion started"));
  output->Complete(State_);
  AddLine(QStringLiteral("Text file converted"));
}

void TMainform::MenuExitClick(QObject*) { close(); }

void TMainform::MenuHelpClick(QObject*) {
  vellmor::StartHelp(this, InstalledHelpPage, [this](const QString& failure) { ReportFailure(failure); });
}

void TMainform::MenuAboutClick(QObject*) { vellmor::ShowMessage(this, kAboutText); }
