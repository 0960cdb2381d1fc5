// SPDX-License-Identifier: MIT
// The yardstick for the window's start: the least a Qt program with the same
// shape does (a main window with a File and a Help menu and a text box), with
// no behaviour behind it. With VELLMOR_QUIT_AFTER_FIRST_PAINT=1 it quits as
// soon as the window has painted once.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "quit_after_first_paint.h"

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

  vellmor::QuitAfterFirstPaint::InstallIfAsked(text->viewport());

  window.show();
  return QApplication::exec();
}
