#include "end_watch.h"

#include <QSocketNotifier>
#include <QTimer>

#include "detached_start.h"

namespace vellmor {

EndWatch::EndWatch(UniqueFd endReport, std::chrono::milliseconds window, QObject* parent)
    : QObject(parent),
      endReport_(std::move(endReport)),
      notifier_(new QSocketNotifier(endReport_.get(), QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, &EndWatch::ReadReport);
  QTimer::singleShot(window, this, &QObject::deleteLater);
}

void EndWatch::ReadReport() {
  notifier_->setEnabled(false);
  const std::optional<EndReport> end = ReadEndReport(endReport_.get());
  if (end && end->failed) emit failed(end->printed);
  deleteLater();
}

}  // namespace vellmor
