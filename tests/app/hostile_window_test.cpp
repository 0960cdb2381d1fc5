// SPDX-License-Identifier: MIT
// Whatever a user chooses in the window's dialogs: a dump that is no dump,
// a name Qt cannot spell, a file that changes under the program, a text file
// that cannot be written. The window says what happened, in its own words,
// never reads or replaces a file the user did not choose, and carries on.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "mainform.h"
#include "modal_driver.h"
#include "window_fixture.h"

using vellmor::TapeKind;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Every read() of the window's own code passes through here (this program
// is linked with --wrap=read), so a test can change a file at an exact point
// of its reading: just before the call, or just after it returned.
enum class ReadPoint { Before, After };
std::function<void(int fd, ReadPoint point)> gReadWatch;

}  // namespace

extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);
extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  if (gReadWatch) gReadWatch(fd, ReadPoint::Before);
  const ssize_t got = __real_read(fd, buffer, count);
  const int error = errno;
  if (gReadWatch) gReadWatch(fd, ReadPoint::After);
  errno = error;
  return got;
}

namespace {

// Builds files in the test's folder, given as bytes: some names here are no
// valid UTF-8, which a QString could not carry.
using Maker = std::function<void(const std::string& folder)>;

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

Maker File(const std::string& name, const std::string& bytes) {
  return [=](const std::string& folder) { Put(folder + "/" + name, bytes); };
}

Maker Both(Maker first, Maker second) {
  return [=](const std::string& folder) {
    first(folder);
    second(folder);
  };
}

const Maker kNothing = [](const std::string&) {};

// Rewrites the file through its own inode, as a program appending to it or
// cutting it short would.
void Rewrite(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  QVERIFY(fd >= 0);
  QCOMPARE(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  QCOMPARE(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  ::close(fd);
}

std::string DescriptorTarget(int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// What the folder holds, name by name (as bytes): a file's bytes, a link's
// target, or what else the name is. Nothing is opened that is not a file.
using Contents = std::map<std::string, std::string>;

Contents Snapshot(const std::string& folder) {
  Contents contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      contents[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      std::ifstream file(entry.path(), std::ios::binary);
      contents[name] = std::string(std::istreambuf_iterator<char>(file), {});
    } else {
      contents[name] = fs::is_directory(status) ? "<folder>" : "<special>";
    }
  }
  return contents;
}

QString Differences(const Contents& actual, const Contents& expected) {
  QStringList differences;
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      differences << QStringLiteral("%1 is gone").arg(QFile::decodeName(name.c_str()));
    } else if (found->second != bytes) {
      differences << QStringLiteral("%1 holds %2 bytes, not the %3 expected")
                         .arg(QFile::decodeName(name.c_str()))
                         .arg(found->second.size())
                         .arg(bytes.size());
    }
  }
  for (const auto& [name, bytes] : actual)
    if (!expected.count(name)) differences << "new: " + QFile::decodeName(name.c_str());
  return differences.join(QStringLiteral("; "));
}

const std::string kMicroAde = "\x0D\x00\x0A" "LDA" "\x0D\x00\x14" "@"s;  // one line "LDA"
const QString kMicroAdeInfo = QStringLiteral("Tape file  ma.bin, Size =10 is a Micro Ade text file");
const QString kConverted = QStringLiteral("Text file converted");
const QString kNotText = QStringLiteral("Not a text file");
const QString kReportTail = QStringLiteral(
    "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
// How the window shows a byte that is no UTF-8.
const QString kBadByte = QString(QChar::ReplacementCharacter);

}  // namespace

Q_DECLARE_METATYPE(Maker)
Q_DECLARE_METATYPE(TapeKind)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(ReadPoint)
Q_DECLARE_METATYPE(std::string)

#define VERIFY_NO_PROBLEMS(driver) \
  QVERIFY2((driver).problems().isEmpty(), qPrintable((driver).problems().join(QStringLiteral("; "))))

class HostileWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void hostileDumps_data();
  void hostileDumps();
  void typedFolderIsEnteredNotOpened();
  void dumpChangingWhileRead_data();
  void dumpChangingWhileRead();
  void failingOutput_data();
  void failingOutput();

 private:
  QString T(QString text) const { return text.replace(QStringLiteral("$T"), dir_->path()); }
  std::string Folder() const { return QFile::encodeName(dir_->path()).toStdString(); }
  QStringList Lines(const TMainform& form) const;
  // After an open command: `shown` is its information line when the dump
  // loaded, else its message box; the state holds `kind` and `count`.
  void VerifyOpened(const TMainform& form, const ModalDriver& driver, const QString& shown,
                    TapeKind kind, int count) const;
  // Runs a command whose file dialog gets `typed`; `atChoice` runs the
  // moment the dialog confirms it, before the command goes on.
  void Choose(QAction* command, QFileDialog* dialog, const QString& typed, const Maker& atChoice,
              ModalDriver& driver) const;

  PrivateHome home_;
  std::optional<QTemporaryDir> dir_;
};

// An information line, as a loaded dump gets; anything else is a message box.
static bool IsInfoLine(const QString& shown) {
  return shown.startsWith(QStringLiteral("Tape file  ")) ||
         shown.startsWith(QStringLiteral("Tape file = "));
}

void HostileWindowTest::VerifyOpened(const TMainform& form, const ModalDriver& driver,
                                     const QString& shown, TapeKind kind, int count) const {
  const bool loaded = IsInfoLine(shown);
  QCOMPARE(Lines(form), loaded ? QStringList{shown} : QStringList{});
  QCOMPARE(driver.seenMessageTexts(), loaded ? QStringList{} : QStringList{shown});
  QCOMPARE(form.State().LoadedKind(), kind);
  QCOMPARE(form.State().IsMicroAde, kind == TapeKind::MicroAde);
  QCOMPARE(form.State().IsCWMoser, kind == TapeKind::CWMoser);
  QCOMPARE(form.State().BufferCount, count);
  QVERIFY(!form.State().JuniorFileIsOpen);
}

void HostileWindowTest::initTestCase() {
  QVERIFY(home_.Enter());
}

void HostileWindowTest::init() {
  dir_.emplace();
  QVERIFY(dir_->isValid());
}

void HostileWindowTest::cleanup() {
  // Qt would spell a name that is no UTF-8 otherwise, and fail to remove it.
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
}

QStringList HostileWindowTest::Lines(const TMainform& form) const {
  QString text = form.InfoMemo->toPlainText();
  if (text.isEmpty()) return {};
  return text.replace(dir_->path(), QStringLiteral("$T")).split(u'\n');
}

void HostileWindowTest::Choose(QAction* command, QFileDialog* dialog, const QString& typed,
                               const Maker& atChoice, ModalDriver& driver) const {
  const std::string folder = Folder();
  const QMetaObject::Connection hook =
      connect(dialog, &QFileDialog::fileSelected, dialog, [&] { atChoice(folder); });
  driver.AnswerFileDialog({T(typed), {}});
  driver.Run([command] { command->trigger(); });
  disconnect(hook);
}

void HostileWindowTest::hostileDumps_data() {
  QTest::addColumn<Maker>("make");
  QTest::addColumn<QString>("typed");   // into the open dialog
  QTest::addColumn<Maker>("atChoice");  // the moment the dialog confirms
  QTest::addColumn<QString>("shown");   // the information box line or message box
  QTest::addColumn<TapeKind>("kind");
  QTest::addColumn<int>("count");
  // The text a following conversion writes; nothing: "Not a text file".
  QTest::addColumn<std::optional<QByteArray>>("text");

  const auto notText = [](const QString& name, int size) {
    return QStringLiteral("Tape file = %1, Size =%2 not a text file").arg(name).arg(size);
  };
  const auto microAde = [](const QString& name, int size) {
    return QStringLiteral("Tape file  %1, Size =%2 is a Micro Ade text file").arg(name).arg(size);
  };
  const auto cwMoser = [](const QString& name, int size) {
    return QStringLiteral("Tape file = %1, Size =%2 is a CW Moser text file").arg(name).arg(size);
  };
  const auto failed = [](const QString& name) {
    return QStringLiteral("Opening file %1 failed").arg(name);
  };
  const std::optional<QByteArray> refused;
  const QByteArray none;

  QTest::newRow("empty file") << File("e.bin", "") << "$T/e.bin" << kNothing << notText("e.bin", 0)
                              << TapeKind::NotText << 0 << refused;
  QTest::newRow("1 byte 0x10") << File("a.bin", "\x10") << "$T/a.bin" << kNothing
                               << cwMoser("a.bin", 1) << TapeKind::CWMoser << 1
                               << std::optional(none);
  QTest::newRow("1 byte 0x0D") << File("a.bin", "\x0D") << "$T/a.bin" << kNothing
                               << microAde("a.bin", 1) << TapeKind::MicroAde << 1
                               << std::optional(none);
  QTest::newRow("1 byte 0x00") << File("a.bin", "\x00"s) << "$T/a.bin" << kNothing
                               << notText("a.bin", 1) << TapeKind::NotText << 1 << refused;
  QTest::newRow("2 bytes 10 00") << File("a.bin", "\x10\x00"s) << "$T/a.bin" << kNothing
                                 << cwMoser("a.bin", 2) << TapeKind::CWMoser << 2
                                 << std::optional(none);
  QTest::newRow("2 bytes 10 01") << File("a.bin", "\x10\x01") << "$T/a.bin" << kNothing
                                 << notText("a.bin", 2) << TapeKind::NotText << 2 << refused;
  QTest::newRow("3 bytes, one CW Moser line")
      << File("a.bin", "\x10\x00\xC1"s) << "$T/a.bin" << kNothing << cwMoser("a.bin", 3)
      << TapeKind::CWMoser << 3 << std::optional(QByteArray("A\r\n"));
  QTest::newRow("3 bytes, Micro Ade without text")
      << File("a.bin", "\x0D\x00\x00"s) << "$T/a.bin" << kNothing << microAde("a.bin", 3)
      << TapeKind::MicroAde << 3 << std::optional(none);
  QTest::newRow("65,536 bytes")
      << File("full.bin", "\x0D\x00\x00"s + std::string(65533, 'A')) << "$T/full.bin" << kNothing
      << microAde("full.bin", 65536) << TapeKind::MicroAde << 65536
      << std::optional(QByteArray(65533, 'A') + "\r\n");
  QTest::newRow("65,537 bytes")
      << File("over.bin", "\x0D\x00\x00"s + std::string(65534, 'A')) << "$T/over.bin" << kNothing
      << "Tape file over.bin is larger than 65536 bytes" << TapeKind::NotText << 0 << refused;
  // The dialog never returns a folder (see typedFolderIsEnteredNotOpened);
  // a file that another program turns into a folder once chosen gets there.
  QTest::newRow("folder") << File("tapes.bin", kMicroAde) << "$T/tapes.bin"
                          << Maker([](const std::string& folder) {
                               fs::remove(folder + "/tapes.bin");
                               fs::create_directory(folder + "/tapes.bin");
                             })
                          << failed("tapes.bin") << TapeKind::NotText << 0 << refused;
  QTest::newRow("FIFO without a writer")
      << Maker([](const std::string& folder) { ::mkfifo((folder + "/pipe.bin").c_str(), 0600); })
      << "$T/pipe.bin" << kNothing << failed("pipe.bin") << TapeKind::NotText << 0 << refused;
  QTest::newRow("endless device") << kNothing << "/dev/zero" << kNothing << failed("zero")
                                  << TapeKind::NotText << 0 << refused;
  QTest::newRow("empty device") << kNothing << "/dev/null" << kNothing << failed("null")
                                << TapeKind::NotText << 0 << refused;
  // Opens as a file of size 0, then its first read fails: still the open's
  // failure, naming the file, with the reason.
  QTest::newRow("read error after the open")
      << kNothing << "/proc/self/mem" << kNothing << failed("mem") + ": Input/output error"
      << TapeKind::NotText << 0 << refused;
  QTest::newRow("dangling symlink")
      << Maker([](const std::string& folder) {
           fs::create_symlink("missing.bin", folder + "/gone.bin");
         })
      << "$T/gone.bin" << kNothing << failed("gone.bin") << TapeKind::NotText << 0 << refused;
  QTest::newRow("spaces") << File(" side a .bin", kMicroAde) << "$T/ side a .bin" << kNothing
                          << microAde(" side a .bin", 10) << TapeKind::MicroAde << 10
                          << std::optional(QByteArray("LDA\r\n"));
  QTest::newRow("non-ASCII letters")
      << File("B\xC3\xA4nder \xE2\x84\x96\xC3\xBC.bin", kMicroAde)
      << QStringLiteral("$T/B\u00e4nder \u2116\u00fc.bin") << kNothing
      << microAde(QStringLiteral("B\u00e4nder \u2116\u00fc.bin"), 10) << TapeKind::MicroAde << 10
      << std::optional(QByteArray("LDA\r\n"));
  // The dialog shows, and returns, U+FFFD for each byte that is no UTF-8.
  // Beside the dump lies the name a careless conversion back would make.
  const QString badName = "tape" + kBadByte + kBadByte + ".bin";
  const Maker badDump = File("tape\xFF\xFE.bin", "\x0D\x00\x00" "RIGHT" "@"s);
  const Maker questionMarks = File("tape??.bin", "\x0D\x00\x00" "WRONG" "@"s);
  QTest::newRow("bytes that are no UTF-8")
      << Both(badDump, questionMarks) << "$T/" + badName << kNothing << microAde(badName, 9)
      << TapeKind::MicroAde << 9 << std::optional(QByteArray("RIGHT\r\n"));
  // Two files show as the same name: whichever is read could be the wrong one.
  QTest::newRow("bytes that are no UTF-8, beside their U+FFFD spelling")
      << Both(Both(badDump, questionMarks),
              File("tape\xEF\xBF\xBD\xEF\xBF\xBD.bin", "\x0D\x00\x00" "WRONG" "@"s))
      << "$T/" + badName << kNothing << failed(badName) << TapeKind::NotText << 0 << refused;
  QTest::newRow("folder name that is no UTF-8")
      << Maker([](const std::string& folder) {
           fs::create_directory(folder + "/side\xFF");
           Put(folder + "/side\xFF/ma.bin", kMicroAde);
         })
      << "$T/side" + kBadByte + "/ma.bin" << kNothing << microAde("ma.bin", 10)
      << TapeKind::MicroAde << 10 << std::optional(QByteArray("LDA\r\n"));
}

void HostileWindowTest::hostileDumps() {
  QFETCH(Maker, make);
  QFETCH(QString, typed);
  QFETCH(Maker, atChoice);
  QFETCH(QString, shown);
  QFETCH(TapeKind, kind);
  QFETCH(int, count);
  QFETCH(std::optional<QByteArray>, text);

  make(Folder());
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  Choose(form.MenuOpenFile, form.OpenDialog(), typed, atChoice, driver);
  const Contents afterOpen = Snapshot(Folder());

  VERIFY_NO_PROBLEMS(driver);
  VerifyOpened(form, driver, shown, kind, count);
  if (QTest::currentTestFailed()) return;

  // A conversion writes the dump's text, or is refused before any dialog.
  if (text) driver.AnswerFileDialog({T("$T/out.asm"), {}});
  driver.Run([&] { form.MenuConvert->trigger(); });
  VERIFY_NO_PROBLEMS(driver);
  Contents expected = afterOpen;
  if (text) {
    QCOMPARE(Lines(form).mid(1), QStringList({"Text file created $T/out.asm, conversion started",
                                              kConverted}));
    expected["out.asm"] = text->toStdString();
  } else {
    QCOMPARE(driver.seenMessageTexts().last(), kNotText);
    QCOMPARE(Lines(form).size(), IsInfoLine(shown) ? 1 : 0);
  }
  const Contents after = Snapshot(Folder());
  QVERIFY2(after == expected, qPrintable(Differences(after, expected)));
}

void HostileWindowTest::typedFolderIsEnteredNotOpened() {
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("tapes")));
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  // Qt's dialog takes a typed folder as a place to go, and stays open.
  driver.AnswerFileDialog({T("$T/tapes"), {}});
  driver.AnswerFileDialog({std::nullopt, {}});
  driver.Run([&] { form.MenuOpenFile->trigger(); });

  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seen().size(), 2);
  QCOMPARE(driver.seen().last().directory, T("$T/tapes"));
  QCOMPARE(driver.seenMessageTexts(), QStringList());
  QCOMPARE(Lines(form), QStringList());
  QCOMPARE(form.State().LoadedKind(), TapeKind::NotText);
}

void HostileWindowTest::dumpChangingWhileRead_data() {
  QTest::addColumn<std::string>("atStart");
  QTest::addColumn<ReadPoint>("point");  // of the first read of the dump
  QTest::addColumn<std::string>("changed");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<TapeKind>("kind");
  QTest::addColumn<int>("count");
  QTest::addColumn<std::optional<QByteArray>>("text");

  const std::string twoLines = "\x0D\x00\x00" "ONE" "\x0D\x00\x00" "TWO" "@"s;
  const std::string full = "\x0D\x00\x00"s + std::string(65533, 'A');
  QTest::newRow("grows after the first read")
      << "\x0D\x00\x00" "ONE" "\x0D\x00\x00"s << ReadPoint::After << twoLines
      << "Tape file  dump.bin, Size =13 is a Micro Ade text file" << TapeKind::MicroAde << 13
      << std::optional(QByteArray("ONE\r\nTWO\r\n"));
  QTest::newRow("grows past 65,536 bytes after the first read")
      << full << ReadPoint::After << full + "A" << "Tape file dump.bin is larger than 65536 bytes"
      << TapeKind::NotText << 0 << std::optional<QByteArray>();
  QTest::newRow("shrinks before the first read")
      << twoLines << ReadPoint::Before << "\x0D\x00\x00" "ON"s
      << "Tape file  dump.bin, Size =5 is a Micro Ade text file" << TapeKind::MicroAde << 5
      << std::optional(QByteArray("ON\r\n"));
  QTest::newRow("emptied before the first read")
      << twoLines << ReadPoint::Before << ""s << "Tape file = dump.bin, Size =0 not a text file"
      << TapeKind::NotText << 0 << std::optional<QByteArray>();
}

void HostileWindowTest::dumpChangingWhileRead() {
  QFETCH(std::string, atStart);
  QFETCH(ReadPoint, point);
  QFETCH(std::string, changed);
  QFETCH(QString, shown);
  QFETCH(TapeKind, kind);
  QFETCH(int, count);
  QFETCH(std::optional<QByteArray>, text);

  const std::string dump = fs::canonical(Folder()).string() + "/dump.bin";
  Put(dump, atStart);
  bool rewritten = false;
  gReadWatch = [&](int fd, ReadPoint now) {
    if (rewritten || now != point || DescriptorTarget(fd) != dump) return;
    rewritten = true;
    Rewrite(dump, changed);
  };
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  driver.AnswerFileDialog({T("$T/dump.bin"), {}});
  driver.Run([&] { form.MenuOpenFile->trigger(); });
  gReadWatch = nullptr;

  QVERIFY2(rewritten, "the window never read the dump");
  VERIFY_NO_PROBLEMS(driver);
  VerifyOpened(form, driver, shown, kind, count);
  if (QTest::currentTestFailed()) return;

  if (text) driver.AnswerFileDialog({T("$T/out.asm"), {}});
  driver.Run([&] { form.MenuConvert->trigger(); });
  VERIFY_NO_PROBLEMS(driver);
  Contents expected{{"dump.bin", changed}};
  if (text) {
    expected["out.asm"] = text->toStdString();
  } else {
    QCOMPARE(driver.seenMessageTexts().last(), kNotText);
  }
  const Contents after = Snapshot(Folder());
  QVERIFY2(after == expected, qPrintable(Differences(after, expected)));
}

void HostileWindowTest::failingOutput_data() {
  QTest::addColumn<Maker>("make");  // beside the dump ma.bin
  QTest::addColumn<QString>("typed");   // into the save dialog
  QTest::addColumn<Maker>("atChoice");  // the moment the dialog confirms
  QTest::addColumn<bool>("unprivileged");
  QTest::addColumn<QString>("shown");  // the message box
  // The text file was created before the failure: it stays open until the
  // next open command, and the information box says it was created.
  QTest::addColumn<bool>("created");

  const auto refused = [](const QString& reason) { return "Error opening text file: " + reason; };
  const Maker lockedFolder = [](const std::string& folder) {
    fs::create_directory(folder + "/locked");
    fs::permissions(folder + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  };
  const Maker readOnlyText = [](const std::string& folder) {
    Put(folder + "/old.asm", "older text\r\n");
    fs::permissions(folder + "/old.asm", fs::perms::owner_read);
  };

  QTest::newRow("folder missing") << kNothing << "$T/nofolder/out.asm" << kNothing << false
                                  << refused("Invalid filename") << false;
  QTest::newRow("folder not writable") << lockedFolder << "$T/locked/out.asm" << kNothing << true
                                       << refused("Access denied") << false;
  QTest::newRow("text file not writable") << readOnlyText << "$T/old.asm" << kNothing << true
                                          << refused("Access denied") << false;
  // The dialog would add ".asm" to /dev/full itself.
  QTest::newRow("disk full")
      << Maker([](const std::string& folder) { fs::create_symlink("/dev/full", folder + "/full.asm"); })
      << "$T/full.asm" << kNothing << false << "Disk full." + kReportTail << true;
  // The dialog never returns a folder; a file that becomes one once chosen gets there.
  QTest::newRow("output is a folder")
      << File("out.asm", "") << "$T/out.asm"
      << Maker([](const std::string& folder) {
           fs::remove(folder + "/out.asm");
           fs::create_directory(folder + "/out.asm");
         })
      << false << refused("Access denied") << false;
  QTest::newRow("output name is no UTF-8, beside its U+FFFD spelling")
      << Both(File("t\xFF.asm", "older text\r\n"), File("t\xEF\xBF\xBD.asm", "other text\r\n"))
      << "$T/t" + kBadByte + ".asm" << kNothing << false << refused("Invalid filename") << false;
  // The save dialog replaces a file without a question; replacing the dump
  // would lose the only copy of the tape, however its name is spelled.
  const QString ownDump = refused("Refusing to overwrite the tape file");
  QTest::newRow("output is the dump") << kNothing << "$T/ma.bin" << kNothing << false << ownDump
                                      << false;
  QTest::newRow("output is the dump, spelled otherwise")
      << Maker([](const std::string& folder) { fs::create_directory(folder + "/sub"); })
      << "$T/sub/../ma.bin" << kNothing << false << ownDump << false;
  QTest::newRow("output is a symlink to the dump")
      << Maker([](const std::string& folder) { fs::create_symlink("ma.bin", folder + "/alias.asm"); })
      << "$T/alias.asm" << kNothing << false << ownDump << false;
  QTest::newRow("output is a hard link to the dump")
      << Maker([](const std::string& folder) {
           fs::create_hard_link(folder + "/ma.bin", folder + "/twin.asm");
         })
      << "$T/twin.asm" << kNothing << false << ownDump << false;
}

void HostileWindowTest::failingOutput() {
  QFETCH(Maker, make);
  QFETCH(QString, typed);
  QFETCH(Maker, atChoice);
  QFETCH(bool, unprivileged);
  QFETCH(QString, shown);
  QFETCH(bool, created);

  if (unprivileged && ::geteuid() == 0) {
    const QString testCase = QStringLiteral("failingOutput:") + QTest::currentDataTag();
    const std::optional<QString> failure = FailureAsNobody(testCase);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    return;
  }
  Put(Folder() + "/ma.bin", kMicroAde);
  make(Folder());
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  driver.AnswerFileDialog({T("$T/ma.bin"), {}});
  driver.Run([&] { form.MenuOpenFile->trigger(); });
  const Contents before = Snapshot(Folder());
  Choose(form.MenuConvert, form.SaveDialog(), typed, atChoice, driver);
  Contents after = Snapshot(Folder());

  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(), QStringList{shown});
  QStringList lines{kMicroAdeInfo};
  if (created) lines << "Text file created " + typed + ", conversion started";
  QCOMPARE(Lines(form), lines);
  QCOMPARE(form.State().AsmFileIsOpen, created);
  QCOMPARE(form.State().LoadedKind(), TapeKind::MicroAde);
  // Only what another program did at the choice changed on disk.
  Contents expected = before;
  if (after.count("out.asm") && before.count("out.asm")) expected["out.asm"] = after["out.asm"];
  QVERIFY2(after == expected, qPrintable(Differences(after, expected)));
  QCOMPARE(after["ma.bin"], kMicroAde);

  // The failure is behind: the same dump converts as before.
  driver.AnswerFileDialog({T("$T/good.asm"), {}});
  driver.Run([&] { form.MenuConvert->trigger(); });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(Lines(form).mid(lines.size()),
           QStringList({"Text file created $T/good.asm, conversion started", kConverted}));
  QCOMPARE(Snapshot(Folder())["good.asm"], "LDA\r\n"s);
  QVERIFY(!form.State().AsmFileIsOpen);
}

QTEST_MAIN(HostileWindowTest)
#include "hostile_window_test.moc"
