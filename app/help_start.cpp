// SPDX-License-Identifier: MIT
#include "help_start.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QDir>
#include <QObject>
#include <QRegularExpression>

#include "default_browser.h"
#include "detached_start.h"
#include "end_watch.h"
#include "help_page.h"

namespace vellmor {
namespace {

// How long after its start a failing opener is still reported: long enough
// for xdg-open to try every way it knows, short enough not to blame it for a
// browser closed later.
constexpr std::chrono::seconds kOpenerFailureWindow{5};
// Enough to say what is missing; the rest went to standard error.
constexpr int kComplaintLines = 2;

bool IsPageCode(QChar code) {
  return code == u'f' || code == u'F' || code == u'u' || code == u'U';
}

// One word of the pattern with its field codes expanded; nothing when the
// word was only a code that expands to nothing.
std::optional<QString> ExpandWord(const QString& word, const QString& page, bool& pagePlaced) {
  QString expanded;
  bool onlyDroppedCodes = true;
  for (qsizetype i = 0; i < word.size(); ++i) {
    if (word[i] != u'%' || i + 1 == word.size()) {
      expanded += word[i];
      onlyDroppedCodes = false;
      continue;
    }
    const QChar code = word[++i];
    if (code == u'%') {
      expanded += u'%';
      onlyDroppedCodes = false;
    } else if (IsPageCode(code)) {
      expanded += page;
      pagePlaced = true;
      onlyDroppedCodes = false;
    }
    // Any other code (%i %c %k and the deprecated ones) says nothing about the page.
  }
  if (onlyDroppedCodes && !word.isEmpty()) return std::nullopt;
  return expanded;
}

// The shell's own words about a line of a launcher script ("PATH: 9: [:
// 25275699200: unexpected operator" from dash, "PATH: line 9: ..." from
// bash; "NAME: not found" for each helper xdg-open tries): noise around the
// line that says what failed, which the program itself prints.
bool IsScriptDiagnostic(const QString& line) {
  static const QRegularExpression scriptLine(QStringLiteral("^[^:]*: (line )?[0-9]+: "));
  static const QRegularExpression notFound(QStringLiteral(":\\s*(command )?not found$"));
  return scriptLine.match(line).hasMatch() || notFound.match(line).hasMatch();
}

}  // namespace

QStringList BrowserArguments(const QStringList& pattern, const QString& page) {
  QStringList arguments;
  bool pagePlaced = false;
  for (const QString& word : pattern) {
    if (std::optional<QString> expanded = ExpandWord(word, page, pagePlaced)) arguments << *expanded;
  }
  if (!pagePlaced) arguments << page;
  return arguments;
}

QString OpenerComplaint(const QString& printed) {
  QStringList lines;
  QStringList scriptDiagnostics;
  for (const QString& line : printed.split(u'\n')) {
    const QString text = line.trimmed();
    if (text.isEmpty()) continue;
    (IsScriptDiagnostic(text) ? scriptDiagnostics : lines) << text;
  }
  // A script that says nothing else stopped at its last complaint.
  if (lines.isEmpty() && !scriptDiagnostics.isEmpty()) return scriptDiagnostics.last();
  return lines.mid(0, kComplaintLines).join(u'\n');
}

void StartHelp(QObject* owner, const QString& installedPage,
               const std::function<void(const QString&)>& openerFailed) {
  const BrowserCommand command = FindDefaultBrowser();
  if (command.Browser.isEmpty()) throw std::runtime_error("Cannot execute empty command-line");
  const std::optional<QString> page = HelpPageArgument(QDir::currentPath(), installedPage);
  if (!page) throw std::runtime_error("Cannot find the help page vellmor.html");
  DetachedStart started = StartDetached(command.Browser, BrowserArguments(command.Params, *page));
  if (const int error = started.error; error != 0) {
    throw std::runtime_error(QStringLiteral("Cannot execute \"%1\": %2 (error %3)")
                                 .arg(command.Browser, QString::fromLocal8Bit(std::strerror(error)))
                                 .arg(error)
                                 .toLocal8Bit()
                                 .toStdString());
  }
  // An opener such as xdg-open that finds no browser says so on standard
  // error and ends a moment later; the user would never see it.
  auto* watch = new EndWatch(std::move(started.endReport), kOpenerFailureWindow, owner);
  QObject::connect(watch, &EndWatch::failed, owner, [openerFailed](const QString& printed) {
    const QString said = OpenerComplaint(printed);
    openerFailed(said.isEmpty() ? QStringLiteral("Cannot open ") + kHelpPageName : said);
  });
}

}  // namespace vellmor
