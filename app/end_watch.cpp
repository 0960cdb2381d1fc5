// SPDX-License-Identifier: MIT
#include "end_watch.h"

#include <QSocketNotifier>
#include <QTimer>

#include "detached_start.h"

namespace vellmor {

EndWatch::EndWatch(UniqueFd endReport, std::chrono::milliseconds window, QObject* parent)
    : QObject(parent),
      endReport_(std::move(endReport)),
      notifier_(new QSocketNotifier(endReport_.get(), QSocketNotifier::Read, this)),
      deadline_(new QTimer(this)) {
  connect(notifier_, &QSocketNotifier::activated, this, &EndWatch::ReadReport);
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, &QObject::deleteLater);
  deadline_->start(window);
}

void EndWatch::ReadReport() {
  // The report may open a message box, whose event loop must neither read
  // again nor delete this watch under the caller.
  notifier_->setEnabled(false);
  deadline_->stop();
  const std::optional<EndReport> end = ReadEndReport(endReport_.get());
  if (end && end->failed) emit failed(end->printed);
  deleteLater();
}

}  // namespace vellmor
