// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QDialog>
#include <QString>
#include <QTemporaryDir>

#include "capture_session.h"
#include "record.h"
#include "tape_file.h"

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace vellmor::window {

// "Record from cassette...": captures from the sound card in a thread of its
// own while this dialog, modal, shows the level, the time and each record
// the moment it ends. After Stop the user loads a record (as if the capture
// had been opened as a file) and may save the capture as a WAV; closing an
// unsaved capture asks first.
class RecordDialog : public QDialog {
  Q_OBJECT

 public:
  // Starts capturing from the default input at once.
  explicit RecordDialog(QWidget* parent, audio::CaptureSettings settings = {});
  ~RecordDialog() override;

  // After Load: the capture's file (the saved WAV, or the unsaved one while
  // this dialog lives), the capture read as a tape (as opening that file
  // reads it) and the index of the record chosen among its records.
  [[nodiscard]] const std::string& captureFile() const { return captureFile_; }
  [[nodiscard]] const tape::Tape& capturedTape() const { return tape_; }
  [[nodiscard]] std::optional<std::size_t> chosenIndex() const { return chosen_; }
  // The chosen record is damaged and the user agreed to load it: asked
  // here, before the capture could go, and not to be asked again.
  [[nodiscard]] bool damageAgreed() const { return damageAgreed_; }

  [[nodiscard]] bool capturing() const { return capturing_; }
  [[nodiscard]] bool saved() const { return saved_; }

  QProgressBar* Level = nullptr;
  QLabel* Elapsed = nullptr;
  QLabel* Status = nullptr;
  QTreeWidget* Records = nullptr;
  // Sound the capture lost or could not save, each stretch the moment it is
  // known; once the capture has ended, every fault and note of its account
  // as the converter tells them. Hidden while there is none.
  QListWidget* Faults = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* LoadButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* CloseButton = nullptr;

  void done(int result) override;

 signals:
  // Each record as it is listed, and the end of the capture (for tests and
  // anyone waiting on the dialog).
  void recordListed(int row);
  void captureEnded();

 private:
  void Start();
  void Stop();
  void ShowLevel(double peak, double seconds);
  void AddRecord(const tape::Record& record);
  void AddLoss(const audio::LostSound& lost);
  void Ended(const audio::CaptureOutcome& outcome, const QString& failure);
  // Ctrl+C in the list: the status line, then the column titles and every
  // record listed, a line each, tabs between the columns; then, after an
  // empty line, the faults and notes shown.
  void CopyList();
  void LoadChosen();
  void SaveCapture();
  void ShowAccount();
  void UpdateButtons();
  // True when the capture may go: saved, empty, or the user agreed.
  bool MayDiscard();

  audio::CaptureSettings settings_;
  QTemporaryDir folder_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
  bool capturing_ = false;
  bool kept_ = false;   // the capture's file exists
  bool saved_ = false;  // and the user saved it where they wanted
  std::string savedPath_;
  std::optional<int> pendingClose_;  // asked to close while capturing
  std::vector<tape::Record> records_;  // as listed
  tape::Tape tape_;                    // once the capture has ended
  std::string captureFile_;
  std::optional<std::size_t> chosen_;
  bool damageAgreed_ = false;
};

}  // namespace vellmor::window
