// SPDX-License-Identifier: MIT
#include "recording_decode.h"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "message_boxes.h"

namespace vellmor::window {
namespace {

constexpr int kProgressSteps = 1000;
// How often the window looks at the worker: often enough for a smooth bar
// and a prompt end, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kPollInterval{20};

// What the window and the worker share: nothing but atomics.
struct DecodeSignals {
  std::atomic<int> progress{0};
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> finished{false};
};

// The worker is always joined, however the window's side ends.
class JoiningThread {
 public:
  template <typename Work>
  explicit JoiningThread(Work&& work) : thread_(std::forward<Work>(work)) {}
  ~JoiningThread() { Join(); }
  JoiningThread(const JoiningThread&) = delete;
  JoiningThread& operator=(const JoiningThread&) = delete;
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace

RecordingDecoder StandardRecordingDecoder() {
  return [](const std::string& path, const tape::DecodeProgress& progress) {
    return tape::DecodeSoundFile(path, tape::Channel::Mix, true, progress);
  };
}

std::optional<tape::RecordingReading> DecodeWithProgress(QWidget* parent,
                                                         const RecordingDecoder& decoder,
                                                         const std::string& path,
                                                         const QString& shownName,
                                                         std::chrono::milliseconds showAfter) {
  QProgressDialog dialog(QStringLiteral("Reading the recording %1").arg(shownName),
                         QStringLiteral("Cancel"), 0, kProgressSteps, parent);
  dialog.setObjectName(QStringLiteral("RecordingProgress"));
  dialog.setWindowTitle(kApplicationTitle);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(static_cast<int>(showAfter.count()));
  dialog.setValue(0);  // starts the clock that shows the dialog

  // The worker writes these and the window reads them only after the join.
  tape::RecordingReading reading;
  std::exception_ptr failure;
  auto shared = std::make_shared<DecodeSignals>();
  {
    JoiningThread worker([&reading, &failure, &decoder, &path, shared] {
      try {
        reading = decoder(path, [&shared](double fraction) {
          shared->progress.store(static_cast<int>(fraction * kProgressSteps));
          return !shared->cancelRequested.load();
        });
      } catch (...) {
        failure = std::current_exception();
      }
      shared->finished.store(true);
    });

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollInterval);
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop,
                     [&shared] { shared->cancelRequested.store(true); });
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (shared->finished.load()) {
        loop.quit();
        return;
      }
      if (dialog.wasCanceled()) shared->cancelRequested.store(true);
      dialog.setValue(shared->progress.load());
    });
    poll.start();
    loop.exec();
    // The loop also ends when the program is quitting: the worker is told to
    // stop rather than waited for to the end of the recording.
    if (!shared->finished.load()) shared->cancelRequested.store(true);
    worker.Join();
  }
  const bool wasShown = dialog.isVisible();
  dialog.hide();
  if (wasShown && parent) parent->activateWindow();

  if (failure) std::rethrow_exception(failure);
  if (shared->cancelRequested.load() || reading.cancelled) return std::nullopt;
  return reading;
}

}  // namespace vellmor::window
