// SPDX-License-Identifier: MIT
#include "help_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vellmor {

QString InstalledHelpPage() {
  // The base is the binary's own folder, not the working folder; cleanPath then folds any ".."
  // steps in the joined path.
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                         QStringLiteral(VELLMOR_HELP_PAGE_FROM_BINDIR));
}

std::optional<QString> HelpPageArgument(const QString& startFolder, const QString& installedPage) {
  // The bare name is enough: StartHelp passes the current folder, which the browser process
  // inherits.
  if (QFileInfo(QDir(startFolder).filePath(kHelpPageName)).isFile()) return kHelpPageName;
  if (!installedPage.isEmpty() && QFileInfo(installedPage).isFile())
    return QFileInfo(installedPage).absoluteFilePath();
  return std::nullopt;
}

}  // namespace vellmor
