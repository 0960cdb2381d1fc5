// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "conversion_state.h"
#include "file_identity.h"
#include "memory_image.h"
#include "recording_decode.h"
#include "tape_file.h"

class QAction;
class QFileDialog;
class QMenu;
class QMenuBar;
class QPlainTextEdit;

// The program's one window: a menu bar and the information box. Each menu
// item runs one command from start to end, through RunCommand().
class TMainform : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainform(QWidget* parent = nullptr);

  // What the commands share. Read-only outside: the commands own it.
  [[nodiscard]] const vellmor::ConversionState& State() const { return State_; }

  QMenuBar* ManMenu = nullptr;
  QMenu* HelpMenu = nullptr;
  QPlainTextEdit* InfoMemo = nullptr;
  QAction* MenuAbout = nullptr;
  QMenu* MenuFile = nullptr;
  QAction* MenuExit = nullptr;
  QAction* MenuHelp = nullptr;
  QAction* MenuOpenFile = nullptr;
  QAction* MenuConvert = nullptr;
  QMenu* MenuTape = nullptr;
  QAction* MenuRecord = nullptr;
  // Built when first shown: a file dialog costs more to build than the rest
  // of the window together, and many runs never show one.
  QFileDialog* OpenJuniorFile = nullptr;
  QFileDialog* SavetoASMfile = nullptr;
  // How long a recording is read before the progress dialog shows, and how
  // it is read (tests hold the reading at a point of their choosing).
  std::chrono::milliseconds RecordingProgressDelay{500};
  vellmor::window::RecordingDecoder DecodeRecording = vellmor::window::StandardRecordingDecoder();
  // The page Help hands the browser when the start folder holds none.
  QString InstalledHelpPage;
  // The two dialogs, built on first use.
  QFileDialog* OpenDialog();
  QFileDialog* SaveDialog();

  // A dump to open right after the first activation, exactly as if it had
  // been chosen in the open dialog (the program's command line gives it).
  void OpenAfterActivation(const QString& path) { PendingDump_ = path; }

  void FormActivate(QObject* Sender);
  void FormCreate(QObject* Sender);
  void MenuAboutClick(QObject* Sender);
  void MenuConvertClick(QObject* Sender);
  void MenuExitClick(QObject* Sender);
  void MenuHelpClick(QObject* Sender);
  void MenuOpenFileClick(QObject* Sender);
  void MenuRecordClick(QObject* Sender);

 protected:
  bool event(QEvent* event) override;
  // One local file dropped on the window opens it as the open command would;
  // anything else is refused.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  using Handler = void (TMainform::*)(QObject*);

  // The window moved only as far as needed to be all on its screen: the
  // place it is given is for a screen larger than some are.
  void KeepOnScreen();
  void CreateMenu();
  void CreateInfoMemo();
  QFileDialog* NewFileDialog(const QString& title);
  QAction* AddCommand(QMenu* menu, const QString& caption, Handler handler);

  // The one place where a failure a command did not handle becomes the
  // general error report (no exception may cross Qt's event loop).
  void RunCommand(Handler handler, QObject* sender);
  void ReportFailure(const QString& failure);
  // A command or a modal window is up: a drop now would start a second
  // command inside it.
  [[nodiscard]] bool IsBusy() const;

  // The open command's work once it knows the path (nothing: cancelled).
  // A path the user typed on the command line gets the reason of a failed
  // open too; the open dialog's message is the one it always was.
  void LoadDump(const std::optional<QString>& path, bool tellReason = false);
  void ReportOpenFailure(const QString& reason);
  // The bytes of a tape to load: a dump's own, or a paper tape's image once
  // the user has agreed to any damage. Nothing: load nothing.
  std::optional<vellmor::tape::MemoryImage> ImageToLoad(const vellmor::tape::Tape& tape);
  // Loads bytes read from the chosen file as the dump, with where they lay in memory.
  // A recording: decoded with progress, one record chosen, its damage agreed to.
  void LoadRecording(const std::string& path);
  // A recording read as a tape, through the library's opening steps: the
  // record `chosen` (else asked when there are several), its damage agreed
  // to. `anyRecordRead`: the decoder found records, even if none was kept.
  // `damageConsented`: the user already agreed to the chosen record's damage.
  // Then the tape's account in the box, whatever was loaded.
  void LoadRecordingTape(const vellmor::tape::Tape& tape, std::optional<std::size_t> chosen,
                         bool anyRecordRead, bool damageConsented = false);
  // The opening steps of LoadRecordingTape().
  void OpenRecordingTape(const vellmor::tape::Tape& tape, std::optional<std::size_t> chosen,
                         bool anyRecordRead, bool damageConsented);
  // True when the bytes were loaded.
  bool LoadBytes(const std::string& origin, const std::vector<std::uint8_t>& bytes);
  // A record of a capture made in the recording dialog, loaded as if the
  // capture's file had been opened and this record chosen (its damage agreed
  // to in the dialog).
  void LoadCapturedRecord(const std::string& capturePath, const vellmor::tape::Tape& capture,
                          std::size_t chosen, bool damageAgreed);
  void ForgetLoadedBytes();
  // The chosen file's name without its folder, as messages show it.
  [[nodiscard]] QString ShownName() const;
  // Opens PendingDump_ as if it had been chosen in the open dialog.
  void OpenPendingDump(QObject* Sender);
  void OpenLater(const QString& path, bool fromCommandLine);

  void AddLine(const QString& line);
  void ShowAccount(const vellmor::tape::Tape& tape);
  // Shows the dialog proposing `lastChoice`; the chosen full path, or nothing when cancelled.
  std::optional<QString> ChoosePath(QFileDialog* dialog, QString& lastChoice);

  vellmor::ConversionState State_;
  // The file the loaded dump was read from: the one file a conversion may
  // never replace, since its bytes would be gone for good.
  std::optional<vellmor::FileIdentity> LoadedDump_;
  QString LastDumpChoice_;
  QString LastTextChoice_;
  QString PendingDump_;
  bool PendingFromCommandLine_ = false;
  bool WasShown_ = false;
  bool WasActivated_ = false;
  int CommandsRunning_ = 0;
};
