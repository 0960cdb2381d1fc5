// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vellmor {

// Benchmark hook: with VELLMOR_QUIT_AFTER_FIRST_PAINT=1 in the environment
// the program ends (exit code 0) as soon as `widget` has painted once, so that
// start-up can be timed from outside. Not a user setting. The benchmark's
// minimal window uses it too, so that both measure the same moment.
class QuitAfterFirstPaint final : public QObject {
 public:
  using QObject::QObject;

  static void InstallIfAsked(QWidget* widget) {
    if (qEnvironmentVariableIntValue("VELLMOR_QUIT_AFTER_FIRST_PAINT") == 1)
      widget->installEventFilter(new QuitAfterFirstPaint(widget));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // Queued, so that this paint completes first.
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }
};

}  // namespace vellmor
