// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringList>

#include "mainform.h"
#include "message_boxes.h"
#include "no_display.h"
#include "quit_after_first_paint.h"

namespace {

const char* const kProgramName = "vellmor";
constexpr int kUsageError = 2;

// What the command line asks for: vellmor [OPTIONS] [DUMP].
class CommandLine {
 public:
  CommandLine()
      : help_({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")),
        version_({QStringLiteral("v"), QStringLiteral("V"), QStringLiteral("version")},
                 QStringLiteral("Show the version and exit.")) {
    parser_.setApplicationDescription(
        QStringLiteral("Convert KIM-1 cassette dumps of Micro Ade and CW Moser sources to text files."));
    parser_.addOption(help_);
    parser_.addOption(version_);
    parser_.addPositionalArgument(QStringLiteral("DUMP"),
                                  QStringLiteral("A dump to open at the start, as File, Open KIM tape file would."),
                                  QStringLiteral("[DUMP]"));
  }

  enum class Outcome { Understood, UnknownOption, TooManyDumps };
  // The reason for anything but Understood is in errorText().
  Outcome Parse(const QStringList& arguments) {
    if (!parser_.parse(arguments)) return Outcome::UnknownOption;
    if (parser_.positionalArguments().size() > 1) {
      error_ = QStringLiteral("only one DUMP can be opened");
      return Outcome::TooManyDumps;
    }
    return Outcome::Understood;
  }
  [[nodiscard]] QString errorText() const { return error_.isEmpty() ? parser_.errorText() : error_; }
  [[nodiscard]] bool wantsHelp() const { return parser_.isSet(help_); }
  [[nodiscard]] bool wantsVersion() const { return parser_.isSet(version_); }
  [[nodiscard]] QString dump() const {
    const QStringList dumps = parser_.positionalArguments();
    return dumps.isEmpty() ? QString() : dumps.first();
  }
  // Named as the user calls it, whatever path started it.
  [[nodiscard]] QString helpText() const {
    return QStringLiteral("Usage: %1 [options] [DUMP]\n").arg(QLatin1String(kProgramName)) +
           parser_.helpText().section(u'\n', 1);
  }

 private:
  QCommandLineParser parser_;
  QCommandLineOption help_;
  QCommandLineOption version_;
  QString error_;
};

QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  return arguments;
}

// Qt's own options, which QApplication takes out of the command line: those
// that take the next word as their value, and those that stand alone. Any
// of them may also be written with two dashes.
const char* const kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "display", "name", "visual",
    "qwindowgeometry", "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "session",
    "style", "stylesheet",
};
const char* const kQtFlags[] = {"reverse", "nograb", "dograb", "sync", "testability", "widgetcount"};

// The arguments without Qt's own options, so that a first look can tell a
// usage error before the window system is touched (QApplication would abort
// without a display). "--" ends the options.
QStringList WithoutQtOptions(const QStringList& arguments) {
  QStringList left;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (i == 0 || !argument.startsWith(u'-')) {
      left << argument;
      continue;
    }
    if (argument == QStringLiteral("--")) {
      left << arguments.mid(i);
      break;
    }
    const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    const auto is = [&name](const char* option) { return name == QLatin1String(option); };
    const auto isWithValue = [&name](const char* option) {
      return name.startsWith(QLatin1String(option) + u'=');
    };
    if (std::any_of(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue), is)) {
      ++i;  // its value
    } else if (std::none_of(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue), isWithValue) &&
               std::none_of(std::begin(kQtFlags), std::end(kQtFlags), is) &&
               !name.startsWith(QLatin1String("qmljsdebugger="))) {
      left << argument;
    }
  }
  return left;
}

int UsageError(const CommandLine& commandLine) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramName,
               commandLine.errorText().toLocal8Bit().constData(), kProgramName);
  return kUsageError;
}

// Help, version and usage errors are answered before any window system is
// touched, so that they work without a display. The exit status, or -1 to go on.
int AnswerWithoutWindow(const CommandLine& commandLine, CommandLine::Outcome outcome) {
  if (outcome == CommandLine::Outcome::TooManyDumps) return UsageError(commandLine);
  if (commandLine.wantsHelp()) {
    std::fputs(commandLine.helpText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (commandLine.wantsVersion()) {
    std::printf("%s %s\n", kProgramName, VELLMOR_VERSION);
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // No display name: Qt would append it to every window title.
  QCoreApplication::setApplicationName(vellmor::kApplicationTitle);
  QCoreApplication::setApplicationVersion(QStringLiteral(VELLMOR_VERSION));

  // Qt's own options (-platform, -display ...) are taken out by the
  // application, which needs a display; a first look without them lets
  // --help, --version and usage errors answer without one.
  CommandLine early;
  const auto earlyOutcome = early.Parse(WithoutQtOptions(Arguments(argc, argv)));
  if (earlyOutcome == CommandLine::Outcome::UnknownOption) return UsageError(early);
  if (const int status = AnswerWithoutWindow(early, earlyOutcome); status >= 0) return status;
  if (const std::optional<QString> why = vellmor::MissingDisplay(Arguments(argc, argv))) {
    std::fputs(vellmor::NoDisplayMessage(*why, early.dump()).toLocal8Bit().constData(), stderr);
    return vellmor::kNoDisplayStatus;
  }
  std::optional<vellmor::DisplayStartGuard> displayStart(std::in_place, early.dump());
  QApplication application(argc, argv);
  displayStart.reset();
  CommandLine commandLine;
  const auto outcome = commandLine.Parse(QCoreApplication::arguments());
  if (outcome == CommandLine::Outcome::UnknownOption) return UsageError(commandLine);
  if (const int status = AnswerWithoutWindow(commandLine, outcome); status >= 0) return status;

  TMainform Mainform;
  if (!commandLine.dump().isEmpty()) Mainform.OpenAfterActivation(commandLine.dump());
  vellmor::QuitAfterFirstPaint::InstallIfAsked(Mainform.InfoMemo->viewport());
  Mainform.show();
  // Without a window manager nobody else would give the window the focus,
  // and its first activation is what resets the program.
  Mainform.activateWindow();
  return application.exec();
}
