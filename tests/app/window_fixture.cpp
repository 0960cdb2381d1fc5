// SPDX-License-Identifier: MIT
#include "window_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "mainform.h"

// Gives the window tests their surroundings: a home folder of their own, a window that is active,
// the help page's source, and a second run of the test program without root's rights. The home has
// to be entered before a window or dialog looks up its folders, which is why the endurance and
// placement tests do it in initTestCase.
bool PrivateHome::Enter() {
  if (!dir_.isValid()) return false;
  qputenv("HOME", QFile::encodeName(dir_.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + "/.config"));
  return QDir(dir_.path()).mkpath(QStringLiteral("Documents"));
}

QString HelpPageSource() {
  QFile page(QStringLiteral(VELLMOR_HELP_PAGE_SOURCE));
  return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
}

void ShowActivated(TMainform& form) {
  form.show();
  form.activateWindow();
  // QVERIFY leaves only this function: after a failed wait the calling test runs on, with the
  // failure already recorded.
  QVERIFY(QTest::qWaitForWindowActive(&form));
}

std::optional<QString> FailureAsNobody(const QString& testFunction) {
  QTemporaryDir copyDir;
  if (!copyDir.isValid()) return QStringLiteral("no folder for the copy");
  const QString copy = copyDir.filePath(QCoreApplication::applicationName());
  if (!QFile::copy(QCoreApplication::applicationFilePath(), copy))
    return QStringLiteral("cannot copy the test program");
  const auto readAndRun = QFile::ReadOther | QFile::ExeOther;
  // QTemporaryDir makes its folder for the owner alone. Without read and execute for others, user
  // 65534 could not reach the copy, let alone run it.
  QFile::setPermissions(copyDir.path(),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | readAndRun);
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner | readAndRun);

  // The offscreen platform's screens come from a file in the build tree,
  // which may lie where nobody may read (root's home): the copy takes its own.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
  const QString configKey = QStringLiteral("configfile=");
  if (const int at = platform.indexOf(configKey); at >= 0) {
    const int start = at + configKey.size();
    const int end = platform.indexOf(QLatin1Char(':'), start);
    // In "offscreen:configfile=/b/s.json:x" the key is at 10, the path starts at 21 and ends
    // before the colon at 30. With no further colon, -1 takes the rest.
    const QString screens = platform.mid(start, end < 0 ? -1 : end - start);
    const QString screensCopy = copyDir.filePath(QStringLiteral("screens.json"));
    if (!QFile::copy(screens, screensCopy)) return QStringLiteral("cannot copy the screens file ") + screens;
    QFile::setPermissions(screensCopy, QFile::ReadOwner | QFile::ReadOther);
    QString ownPlatform = platform;
    // Replaced by position, so that options before and after the path stay as they were.
    ownPlatform.replace(start, screens.size(), screensCopy);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), ownPlatform);
  }

  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QStringLiteral("setpriv"),
              {"--reuid=65534", "--regid=65534", "--clear-groups", "--", copy, testFunction});
  if (!child.waitForFinished(60000)) return QStringLiteral("the unprivileged run did not end");
  // An exit code means something only after a normal exit, so a crash counts as a failure too.
  if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) return std::nullopt;
  return QString::fromLocal8Bit(child.readAll());
}
