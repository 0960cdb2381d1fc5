// The yardstick for the window's start: the least a Qt program with the same
// shape does (a main window with a File and a Help menu and a text box), with
// no behaviour behind it. With VELLMOR_QUIT_AFTER_FIRST_PAINT=1 it quits as
// soon as the window has painted once.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// Quits the application once the watched widget has painted.
class QuitAfterFirstPaint final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !quitting_) {
      quitting_ = true;
      // Queued, so that this paint completes and reaches the screen first.
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool quitting_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Minimal window");

  QMainWindow window;
  window.setWindowTitle("Minimal window");
  QMenu* file = window.menuBar()->addMenu("File");
  file->addAction("Open");
  file->addAction("Convert");
  file->addAction("Exit", &application, &QCoreApplication::quit);
  QMenu* help = window.menuBar()->addMenu("Help");
  help->addAction("Help");
  help->addAction("About");

  auto* central = new QWidget(&window);
  auto* text = new QPlainTextEdit(central);
  text->setGeometry(24, 16, 488, 176);
  text->setPlainText("InfoMemo");
  window.setCentralWidget(central);
  window.resize(569, 292);

  if (qEnvironmentVariableIntValue("VELLMOR_QUIT_AFTER_FIRST_PAINT") == 1)
    window.installEventFilter(new QuitAfterFirstPaint(&window));

  window.show();
  return QApplication::exec();
}
