// SPDX-License-Identifier: MIT
#include "no_display.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QList>
#include <QRegularExpression>
#include <QtGlobal>

namespace vellmor {
namespace {

// The options of Qt's that choose where the window goes; any of them may be
// written with one or two dashes, its value as the next word or after "=".
bool NamesPlatformOrDisplay(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("--")) return false;
    if (!argument.startsWith(u'-')) continue;
    const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1).section(u'=', 0, 0);
    if (name == QStringLiteral("platform") || name == QStringLiteral("display")) return true;
  }
  return false;
}

// As a shell reads it back: quoted when it holds anything but plain characters.
QString ShellWord(const QString& word) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+,%@=-]+$"));
  if (plain.match(word).hasMatch()) return word;
  QString quoted = word;
  quoted.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + quoted + u'\'';
}

QString StartFailure() {
  const QString x11 = qEnvironmentVariable("DISPLAY");
  if (!x11.isEmpty()) return QStringLiteral("the display %1 does not answer").arg(x11);
  const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (!wayland.isEmpty()) return QStringLiteral("the Wayland display %1 cannot be used").arg(wayland);
  return QStringLiteral("the window system cannot start");
}

QString guardedDump;
QtMessageHandler previousHandler = nullptr;
// What Qt says about its platform plugins while it starts, held back: when
// none starts, its "could not load the plugin even though it was found"
// would only send the user looking for a broken install.
struct HeldMessage {
  QtMsgType type;
  QString message;
};
QList<HeldMessage> heldPluginMessages;

bool IsAboutPlugins(const QMessageLogContext& context) {
  return context.category != nullptr && qstrcmp(context.category, "qt.qpa.plugin") == 0;
}

void EndWhenNoPlatformStarts(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt's last word before its abort when no platform plugin could start.
  if (type == QtFatalMsg && message.contains(QStringLiteral("platform plugin"))) {
    std::fputs(NoDisplayMessage(StartFailure(), guardedDump).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::_Exit(kNoDisplayStatus);
  }
  if (type != QtFatalMsg && IsAboutPlugins(context)) {
    heldPluginMessages.append({type, message});
    return;
  }
  previousHandler(type, context, message);
}

}  // namespace

std::optional<QString> MissingDisplay(const QStringList& arguments) {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || NamesPlatformOrDisplay(arguments)) {
    return std::nullopt;
  }
  if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    return std::nullopt;
  }
  return QStringLiteral("DISPLAY and WAYLAND_DISPLAY are not set");
}

QString NoDisplayMessage(const QString& why, const QString& dump) {
  const QString advice = dump.isEmpty()
                             ? QStringLiteral("To convert a dump without one: vellmor-convert DUMP")
                             : QStringLiteral("To convert it without one: vellmor-convert ") + ShellWord(dump);
  return QStringLiteral("vellmor: no display for the window (%1)\n%2\n").arg(why, advice);
}

DisplayStartGuard::DisplayStartGuard(const QString& dump) {
  guardedDump = dump;
  previousHandler = qInstallMessageHandler(EndWhenNoPlatformStarts);
}

DisplayStartGuard::~DisplayStartGuard() {
  qInstallMessageHandler(previousHandler);
  const QMessageLogContext context(nullptr, 0, nullptr, "qt.qpa.plugin");
  for (const HeldMessage& held : std::exchange(heldPluginMessages, {})) {
    previousHandler(held.type, context, held.message);
  }
}

}  // namespace vellmor
