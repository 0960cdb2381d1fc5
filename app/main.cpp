#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include "mainform.h"
#include "message_boxes.h"

namespace {

// Benchmark hook: with VELLMOR_QUIT_AFTER_FIRST_PAINT=1 the program ends
// (exit code 0) as soon as the information box has been painted once, so
// start-up time can be measured from outside. Not a user setting.
class QuitAfterFirstPaint final : public QObject {
 public:
  using QObject::QObject;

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

}  // namespace

int main(int argc, char** argv) {
  // No display name: Qt would append it to every window title.
  QCoreApplication::setApplicationName(vellmor::kApplicationTitle);
  QCoreApplication::setApplicationVersion(QStringLiteral(VELLMOR_VERSION));
  QApplication application(argc, argv);

  TMainform Mainform;
  if (qgetenv("VELLMOR_QUIT_AFTER_FIRST_PAINT") == "1")
    Mainform.InfoMemo->viewport()->installEventFilter(new QuitAfterFirstPaint(&Mainform));
  Mainform.show();
  // Without a window manager nobody else would give the window the focus,
  // and its first activation is what resets the program.
  Mainform.activateWindow();
  return application.exec();
}
