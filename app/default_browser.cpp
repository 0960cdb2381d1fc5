// SPDX-License-Identifier: MIT
#include "default_browser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace vellmor {
namespace {

// Long enough for a cold start of xdg-mime's shell script, short enough that
// a hung helper cannot freeze the window for good.
constexpr int kXdgMimeTimeoutMs = 5000;

// Any failure here gives an empty id: xdg-mime not on PATH, not started, or still running after
// the timeout. FromDesktopDefault then gives up and the search path is tried.
QString DefaultHtmlDesktopId() {
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return {};
  QProcess query;
  query.setStandardInputFile(QProcess::nullDevice());
  query.setStandardErrorFile(QProcess::nullDevice());
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
  if (!query.waitForFinished(kXdgMimeTimeoutMs)) {
    // kill() does not wait for the end; the second wait lets the process be collected before the
    // QProcess is destroyed.
    query.kill();
    query.waitForFinished(kXdgMimeTimeoutMs);
    return {};
  }
  // xdg-mime may name several entries; the first one is the default.
  const QString answer = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
  return answer.section(u';', 0, 0).section(u'\n', 0, 0).trimmed();
}

// Highest precedence first, as the lookup stops at the first hit. An unset variable and an empty
// one both get the default.
QStringList ApplicationFolders() {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");

  QStringList folders{dataHome + QStringLiteral("/applications")};
  // An empty part, as in "/usr/share:", would otherwise add "/applications" at the root.
  for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts))
    folders << dir + QStringLiteral("/applications");
  return folders;
}

// A desktop id "vendor-app.desktop" may also live as "vendor/app.desktop".
QString FindDesktopEntry(const QString& desktopId) {
  QStringList candidates{desktopId};
  // Each further candidate turns one dash into a slash: "a-b-c.desktop" adds "a/b-c.desktop" and
  // "a-b/c.desktop". The loop ends when indexOf gives -1.
  for (qsizetype dash = desktopId.indexOf(u'-'); dash > 0; dash = desktopId.indexOf(u'-', dash + 1)) {
    QString nested = desktopId;
    nested[dash] = u'/';
    candidates << nested;
  }
  // Folders outside, spellings inside: a nested entry in the user's folder wins over an exact name
  // in a system one.
  for (const QString& folder : ApplicationFolders()) {
    for (const QString& candidate : candidates) {
      const QString path = folder + u'/' + candidate;
      if (QFile::exists(path)) return path;
    }
  }
  return {};
}

QString ExecLineOf(const QString& desktopFile) {
  QFile file(desktopFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&file);
  bool inMainGroup = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(u'[')) {
      // Other groups, such as desktop actions, may have Exec keys of their own, which must not be
      // taken.
      inMainGroup = line == QStringLiteral("[Desktop Entry]");
    } else if (inMainGroup && line.startsWith(QStringLiteral("Exec"))) {
      const QString key = line.section(u'=', 0, 0).trimmed();
      // Keeps everything after the first "=", so "Exec=env A=1 app" gives "env A=1 app".
      if (key == QStringLiteral("Exec")) return line.section(u'=', 1).trimmed();
    }
  }
  return {};
}

QString ResolveProgram(const QString& program) {
  if (program.isEmpty() || program.contains(u'/')) return program;
  const QString found = QStandardPaths::findExecutable(program);
  // An unresolved name is still the user's choice: starting it fails with
  // the system's reason, which is what they should see.
  return found.isEmpty() ? program : found;
}

// An empty Browser from any step tells FindDefaultBrowser to fall back. A missing Exec line ends
// here too, as an empty text splits into no words.
BrowserCommand FromDesktopDefault() {
  const QString desktopId = DefaultHtmlDesktopId();
  if (desktopId.isEmpty()) return {};
  const QString entry = FindDesktopEntry(desktopId);
  if (entry.isEmpty()) return {};
  QStringList words = SplitExecLine(ExecLineOf(entry));
  if (words.isEmpty()) return {};
  const QString program = ResolveProgram(words.takeFirst());
  return {program, words};
}

BrowserCommand FromSearchPath() {
  static const char* const kKnownBrowsers[] = {
      "xdg-open",    "x-www-browser", "sensible-browser", "firefox",  "firefox-esr",
      "chromium",    "google-chrome", "epiphany",         "konqueror", "falkon",
      "opera",       "vivaldi",       "brave-browser",
  };
  for (const char* name : kKnownBrowsers) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!path.isEmpty()) return {path, {QStringLiteral("%u")}};
  }
  return {};
}

}  // namespace

BrowserCommand FindDefaultBrowser() {
  if (BrowserCommand fromDesktop = FromDesktopDefault(); !fromDesktop.Browser.isEmpty())
    return fromDesktop;
  return FromSearchPath();
}

// Blanks end a word only outside quotes, and the quotes themselves are dropped: "/opt/my app/run"
// in quotes, followed by %u, gives two words, the path with its blank and %u.
QStringList SplitExecLine(const QString& exec) {
  QStringList words;
  QString word;
  bool inWord = false;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == u'\\' && i + 1 < exec.size()) {
        word += exec[++i];
      } else if (c == u'"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == u'"') {
      quoted = true;
      // Set at the quote itself, so that a pair of quotes with nothing between them counts as an
      // empty word.
      inWord = true;
    } else if (c == u' ' || c == u'\t') {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // The last word has no blank after it; an unclosed quote also ends here.
  if (inWord) words << word;
  return words;
}

}  // namespace vellmor
