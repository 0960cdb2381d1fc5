// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QPlainTextEdit>

#include "mainform.h"
#include "message_boxes.h"
#include "quit_after_first_paint.h"

int main(int argc, char** argv) {
  // No display name: Qt would append it to every window title.
  QCoreApplication::setApplicationName(vellmor::kApplicationTitle);
  QCoreApplication::setApplicationVersion(QStringLiteral(VELLMOR_VERSION));
  QApplication application(argc, argv);

  TMainform Mainform;
  vellmor::QuitAfterFirstPaint::InstallIfAsked(Mainform.InfoMemo->viewport());
  Mainform.show();
  // Without a window manager nobody else would give the window the focus,
  // and its first activation is what resets the program.
  Mainform.activateWindow();
  return application.exec();
}
