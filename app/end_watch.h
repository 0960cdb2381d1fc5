// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

#include <QObject>
#include <QString>

#include "unique_fd.h"

class QSocketNotifier;
class QTimer;

namespace vellmor {

// Listens for a detached program's end for a short while after its start.
// A failure within that time is one the user should hear of (an opener that
// found no browser, say); what happens later is none of ours. Deletes
// itself when the report came or the time is up; never blocks.
class EndWatch : public QObject {
  Q_OBJECT

 public:
  EndWatch(UniqueFd endReport, std::chrono::milliseconds window, QObject* parent);

 signals:
  // The program ended with a failure; `printed` is the start of what it
  // printed on standard error.
  void failed(const QString& printed);

 private:
  void ReadReport();

  UniqueFd endReport_;
  QSocketNotifier* notifier_;
  QTimer* deadline_;
};

}  // namespace vellmor
