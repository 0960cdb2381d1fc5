// SPDX-License-Identifier: MIT
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>

#include "mainform.h"
#include "message_boxes.h"
#include "modal_driver.h"
#include "window_fixture.h"

using vellmor::TapeKind;

namespace {

// Drives the main window through its menus, dialogs, drops and command line, then checks what the
// user sees and what lands on disk. A table row lists Steps; Run queues the dialog answer with a
// ModalDriver and triggers the menu action picked by this enum. The checks then read the
// information box, the windows the driver recorded, the form's State() and the files. init()
// builds a new folder of dumps beforehand, and tables write that folder as $T, which T() expands
// and Lines() puts back.
enum class Command { Open, Convert };

// One menu command and how its file dialog is answered.
struct Step {
  // For Type, path is what gets chosen in the dialog. For None and Cancel it stays empty and Run
  // never reads it.
  Command command;
  enum class Dialog { None, Cancel, Type } dialog;
  QString path;  // "$T" stands for the test's folder
};

// These helpers keep command and dialog answer paired, so a table row reads as a list of user
// actions. The path may still contain $T here; it is expanded in Run, because the folder differs
// from test to test.
Step OpenFile(const QString& path) { return {Command::Open, Step::Dialog::Type, path}; }
Step CancelOpen() { return {Command::Open, Step::Dialog::Cancel, {}}; }
Step ConvertTo(const QString& path) { return {Command::Convert, Step::Dialog::Type, path}; }
Step CancelConvert() { return {Command::Convert, Step::Dialog::Cancel, {}}; }
// The convert command refuses before any dialog.
Step ConvertRefused() { return {Command::Convert, Step::Dialog::None, {}}; }

using Outputs = QMap<QString, QByteArray>;

// The lengths matter as much as the content: this dump is 10 bytes and the next one 7, and the
// same numbers come back as "Size =" in the lines below and in the count column.
const QByteArray kMicroAde = QByteArray::fromHex("0d000a4c44410d001440");  // one line "LDA"
const QByteArray kCWMoser = QByteArray::fromHex("10004c44c12000");         // one line "LDA"

// The two formats word their line differently: two spaces and no equals sign here, " = " in the CW
// Moser line. The comparisons are exact, so tidying either string breaks the tests that use it.
const QString kMicroAdeLine = QStringLiteral("Tape file  ma.bin, Size =10 is a Micro Ade text file");
const QString kCWMoserLine = QStringLiteral("Tape file = cw.bin, Size =7 is a CW Moser text file");
const QString kConverted = QStringLiteral("Text file converted");
// The $T is left in on purpose. It is compared with the output of Lines(), which has already
// turned the real folder back into $T.
QString Created(const QString& path) {
  return QStringLiteral("Text file created $T/%1, conversion started").arg(path);
}

// Expected reports are built as the sentence, its full stop and this tail, for example "Disk
// full." followed by the tail.
const QString kReportTail = QStringLiteral(
    "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");

// Sets an environment variable for one test and puts the old value back.
class EnvOverride {
 public:
  // The old value is read in the initialiser list, before the body overwrites it. Only the pointer
  // to the name is kept, so the name has to outlive the object; the callers pass string literals.
  EnvOverride(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~EnvOverride() {
    // A variable that was unset is removed again instead of being left behind as an empty one,
    // which a program can tell apart.
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly after a later override had been set.
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace

// Unanswered or unexpected windows, named in the failure.
#define VERIFY_NO_PROBLEMS(driver) \
  QVERIFY2((driver).problems().isEmpty(), qPrintable((driver).problems().join(QStringLiteral("; "))))

// QTest's data columns carry their values as QVariant, so the types used in addColumn and QFETCH
// have to be known to the meta-type system.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(Outputs)
Q_DECLARE_METATYPE(vellmor::TapeKind)
Q_DECLARE_METATYPE(ModalDriver::MessageAnswer)

class MainformTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void windowLayout();
  void firstActivationClearsTheBoxOnce();
  void mnemonicsOpenTheMenusAndTypeNothing();
  void helpPageNamesEveryKey();
  void commandSequences_data();
  void commandSequences();
  void fileDialogs();
  void completionListClosesWithTheDialog();
  void generalErrorReport_data();
  void generalErrorReport();
  void errorReportAddsOneFullStop();
  void failedConversionKeepsTheOldFile();
  void unreadableDump();
  void dumpFromTheCommandLine_data();
  void dumpFromTheCommandLine();
  void drops_data();
  void drops();
  void help_data();
  void help();
  void about();

 private:
  // Takes the text by value because replace() works in place; the caller's string keeps its $T.
  // Text without $T comes back as it was.
  QString T(QString text) const { return text.replace(QStringLiteral("$T"), dir_->path()); }
  void Write(const QString& name, const QByteArray& bytes) const;
  QByteArray Read(const QString& name) const;
  void Run(TMainform& form, const Step& step, ModalDriver& driver) const;
  // The box's text as lines, with the test's folder written as $T, so that it can be compared with
  // the constants at the top.
  QStringList Lines(const TMainform& form) const;

  PrivateHome home_;
  // Optional so that init() can replace it: QTemporaryDir cannot be assigned, but emplace()
  // destroys the old folder and makes a new one.
  std::optional<QTemporaryDir> dir_;
};

void MainformTest::initTestCase() {
  // When this check fails QTest runs none of the test functions, so no test works with a home
  // folder that was not set up.
  QVERIFY(home_.Enter());
}

void MainformTest::init() {
  // init() runs before each test function and before each row of a data table. The previous folder
  // is deleted here together with its files, so rows cannot see each other's outputs.
  dir_.emplace();
  QVERIFY(dir_->isValid());
  Write("ma.bin", kMicroAde);
  Write("cw.bin", kCWMoser);
  Write("empty.bin", {});
  Write("notext.bin", QByteArray::fromHex("10014c"));
  Write("one.bin", QByteArray::fromHex("10"));
  // One byte plus 65536 gives 65537, a single byte over the limit that the "too large" message
  // names.
  Write("big.bin", QByteArray(1, '\x0d') + QByteArray(65536, 'A'));
  // Exactly at the limit: 3 + 65532 + 1 = 65536 bytes. The 65532 letters come out as one line of
  // the converted text.
  Write("max.bin", QByteArray::fromHex("0d0000") + QByteArray(65532, 'A') + QByteArray("@"));
  // Deliberately longer than the 5 bytes "LDA\r\n" that replace it, so that an overwrite which did
  // not cut the file would leave a visible rest.
  Write("existing.asm", "an older and longer text\r\n");
  Write("ro.bin", kCWMoser);
  QVERIFY(QFile::setPermissions(T("$T/ro.bin"), QFile::ReadOwner | QFile::ReadGroup));
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A form that
  // treated it as a plain file would hang instead of reporting a failure.
  QCOMPARE(::mkfifo(QFile::encodeName(T("$T/fifo")).constData(), 0600), 0);
  QVERIFY(QFile::link(QStringLiteral("/dev/full"), T("$T/full.asm")));
}

// A failed check returns from this helper alone and not from the caller, but QTest still records
// the failure for the running test.
void MainformTest::Write(const QString& name, const QByteArray& bytes) const {
  QFile file(dir_->filePath(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray MainformTest::Read(const QString& name) const {
  QFile file(dir_->filePath(name));
  // The marker keeps a file that was not written apart from one that is empty. The row for one.bin
  // expects an empty one.asm, and an empty result for both cases would let a conversion without
  // output pass.
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

// The answer is queued before the action is triggered, because a modal dialog does not give
// control back until it is closed. With Dialog::None nothing is queued, so a file dialog that does
// appear has no answer waiting and counts as a problem in the driver.
void MainformTest::Run(TMainform& form, const Step& step, ModalDriver& driver) const {
  if (step.dialog == Step::Dialog::Type) driver.AnswerFileDialog({T(step.path), {}});
  if (step.dialog == Step::Dialog::Cancel) driver.AnswerFileDialog({std::nullopt, {}});
  QAction* action = step.command == Command::Open ? form.MenuOpenFile : form.MenuConvert;
  driver.Run([action] { action->trigger(); });
}

QStringList MainformTest::Lines(const TMainform& form) const {
  QString text = form.InfoMemo->toPlainText();
  // split() on an empty string would give a list with one empty entry, which does not equal the
  // empty list that the tables use for "no lines".
  if (text.isEmpty()) return {};
  return text.replace(dir_->path(), QStringLiteral("$T")).split(u'\n');
}

void MainformTest::windowLayout() {
  TMainform form;
  // Before the first activation the box holds this initial text. The check has to come before
  // ShowActivated, since activation empties the box.
  QCOMPARE(form.InfoMemo->toPlainText(), QStringLiteral("InfoMemo"));
  ShowActivated(form);

  QCOMPARE(form.windowTitle(), QStringLiteral("Vellmor"));
  QVERIFY(!form.windowIcon().pixmap(QSize(48, 48)).isNull());
  // The numbers fit together: a menu bar 20 high and a central widget of 272 add up to the
  // window's height of 292.
  QCOMPARE(form.geometry(), QRect(452, 379, 569, 292));
  QCOMPARE(form.ManMenu->geometry(), QRect(0, 0, 569, 20));
  QCOMPARE(form.centralWidget()->geometry(), QRect(0, 20, 569, 272));
  QCOMPARE(form.InfoMemo->geometry(), QRect(24, 16, 488, 176));
  QCOMPARE(form.InfoMemo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  QCOMPARE(form.InfoMemo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QVERIFY(!form.InfoMemo->isReadOnly());
  // The vertical bar shows once the lines no longer fit, never a horizontal one.
  QVERIFY(!form.InfoMemo->verticalScrollBar()->isVisible());
  // Forty lines cannot fit in a box 176 pixels high, as that would leave less than 5 pixels for a
  // line.
  for (int line = 0; line < 40; ++line) form.InfoMemo->appendPlainText(QStringLiteral("line"));
  QTRY_VERIFY_WITH_TIMEOUT(form.InfoMemo->verticalScrollBar()->isVisible(), 5000);
  form.InfoMemo->appendPlainText(QString(300, u'x'));
  QVERIFY(!form.InfoMemo->horizontalScrollBar()->isVisible());
  // The box is emptied again so that the wrapping check at the end starts from a document with a
  // single, empty block.
  form.InfoMemo->clear();
  QCOMPARE(QApplication::focusWidget(), form.InfoMemo);

  // The titles carry their mnemonic on a letter they show anyway; the items
  // keep their captions byte for byte, their shortcuts shown beside them.
  struct MenuText {
    QString title;
    QStringList items;
    QStringList shortcuts;
  };
  // Titles, items and shortcuts in menu order. An empty shortcut string means that the item must
  // have none, as for "About".
  const QList<MenuText> expected{
      {"&File", {"Open KIM tape file", "Convert to text file", "Exit"}, {"Ctrl+O", "Ctrl+S", "Ctrl+Q"}},
      {"&Tape", {"Record from cassette..."}, {""}},
      {"&Help", {"Help", "About"}, {"F1", ""}}};
  const QList<QAction*> menus = form.ManMenu->actions();
  // Compared first because the loop uses the same index for both lists; a missing or extra menu
  // ends the test here instead of reading past the end of expected.
  QCOMPARE(menus.size(), expected.size());
  for (int m = 0; m < menus.size(); ++m) {
    QCOMPARE(menus[m]->text(), expected[m].title);
    QStringList items;
    QStringList shortcuts;
    for (QAction* item : menus[m]->menu()->actions()) {
      QVERIFY(!item->isSeparator());
      QVERIFY(item->isEnabled());
      QVERIFY(item->icon().isNull());
      items << item->text();
      shortcuts << item->shortcut().toString(QKeySequence::PortableText);
    }
    QCOMPARE(items, expected[m].items);
    QCOMPARE(shortcuts, expected[m].shortcuts);
  }

  // Not anchored: a larger window leaves the box where it was.
  form.resize(800, 600);
  // A window manager may carry out the resize later, so the size is polled. The box is checked
  // only once the new size has arrived, otherwise the old layout would be tested.
  QTRY_COMPARE(form.size(), QSize(800, 600));
  QCOMPARE(form.InfoMemo->geometry(), QRect(24, 16, 488, 176));

  // Long lines wrap inside the box instead of scrolling sideways.
  form.InfoMemo->appendPlainText(QString(400, u'x'));
  // A plain text layout measures its height in lines, not in pixels. The box was emptied before,
  // so the 400 letters form one paragraph and a height above 1 can only come from wrapping.
  QVERIFY(form.InfoMemo->document()->documentLayout()->documentSize().height() > 1);
  QVERIFY(form.InfoMemo->document()->lastBlock().layout()->lineCount() > 1);
}

void MainformTest::mnemonicsOpenTheMenusAndTypeNothing() {
  TMainform form;
  ShowActivated(form);
  QTest::keyClicks(form.InfoMemo, QStringLiteral("typed"));
  for (QMenu* menu : {form.MenuFile, form.MenuTape, form.HelpMenu}) {
    // The titles start with their ampersand, so position 1 holds the mnemonic: "&File" gives F.
    // For capital letters the Qt key code equals the character's code, which makes the cast below
    // valid.
    const QChar letter = menu->title().at(1);
    QTest::keyClick(form.InfoMemo, static_cast<Qt::Key>(letter.unicode()), Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
    // Opening by keyboard also selects the first item, so that the arrow keys and Return work at
    // once.
    QCOMPARE(menu->activeAction(), menu->actions().first());
    // The menu has to be closed before the next turn, since an open popup would receive the
    // following Alt key instead of the box.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 5000);
  }
  // The Alt keys were sent to the text box itself, so a letter that was not taken as a mnemonic
  // would show up after "typed".
  QCOMPARE(form.InfoMemo->toPlainText(), QStringLiteral("typed"));
}

// The help page's paragraph on the keyboard names every menu's Alt key and
// every shortcut the menus show.
void MainformTest::helpPageNamesEveryKey() {
  const QString page = HelpPageSource();
  const qsizetype start = page.indexOf(QStringLiteral("<p>Everything works from the keyboard"));
  QVERIFY2(start >= 0, "no paragraph on the keyboard in the help page");
  // From the opening tag up to, but not including, the next closing tag. Keys that are named
  // elsewhere on the page therefore do not count.
  const QString paragraph = page.mid(start, page.indexOf(QStringLiteral("</p>"), start) - start);
  TMainform form;
  QStringList keys;
  for (const QAction* menuAction : form.ManMenu->actions()) {
    const QString title = menuAction->menu()->title();
    // The letter after the ampersand in capitals, so "&Tape" becomes "Alt+T", the way the page
    // writes it.
    keys << QStringLiteral("Alt+") + title.at(title.indexOf(u'&') + 1).toUpper();
    for (const QAction* item : menuAction->menu()->actions()) {
      if (!item->shortcut().isEmpty()) keys << item->shortcut().toString(QKeySequence::PortableText);
    }
  }
  // Three menu letters and four shortcuts: Alt+F, Alt+T, Alt+H, Ctrl+O, Ctrl+S, Ctrl+Q and F1. The
  // count keeps the loop below from passing with keys left out, and has to grow with each new
  // shortcut.
  QCOMPARE(keys.size(), 7);
  for (const QString& key : keys) {
    QVERIFY2(paragraph.contains(QStringLiteral("<kbd>%1</kbd>").arg(key)), qPrintable(key));
  }
}

// The box is emptied on the first activation only. The window then loses and regains the focus in
// two ways, once to a message box and once to another window, and the typed text has to survive
// both.
void MainformTest::firstActivationClearsTheBoxOnce() {
  TMainform form;
  ShowActivated(form);
  QCOMPARE(form.InfoMemo->toPlainText(), QString());

  QTest::keyClicks(form.InfoMemo, QStringLiteral("typed by hand"));
  ModalDriver driver;
  driver.Run([&] { form.MenuAbout->trigger(); });  // a message box takes and gives back the focus
  // A second top-level window takes the activation away, so that activating the form afterwards is
  // a true second activation. Both changes are waited for, because the window system reports them
  // later.
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));

  Run(form, OpenFile("$T/ma.bin"), driver);
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(Lines(form), QStringList({"typed by hand", kMicroAdeLine}));
}

// kind and count describe the form after the last step, not after each one. messages holds the
// texts of the message boxes in order, and outputs maps file names in the test's folder to their
// full content.
void MainformTest::commandSequences_data() {
  QTest::addColumn<QList<Step>>("steps");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<TapeKind>("kind");
  QTest::addColumn<int>("count");
  QTest::addColumn<Outputs>("outputs");

  const QByteArray lda("LDA\r\n");
  QTest::newRow("Micro Ade: open, convert")
      << QList<Step>{OpenFile("$T/ma.bin"), ConvertTo("$T/out.asm")}
      << QStringList{kMicroAdeLine, Created("out.asm"), kConverted} << QStringList{}
      << TapeKind::MicroAde << 10 << Outputs{{"out.asm", lda}};
  QTest::newRow("CW Moser: open, convert")
      << QList<Step>{OpenFile("$T/cw.bin"), ConvertTo("$T/out.asm")}
      << QStringList{kCWMoserLine, Created("out.asm"), kConverted} << QStringList{}
      << TapeKind::CWMoser << 7 << Outputs{{"out.asm", lda}};
  QTest::newRow("convert twice: two files, four lines")
      << QList<Step>{OpenFile("$T/ma.bin"), ConvertTo("$T/1.asm"), ConvertTo("$T/2.asm")}
      << QStringList{kMicroAdeLine, Created("1.asm"), kConverted, Created("2.asm"), kConverted}
      << QStringList{} << TapeKind::MicroAde << 10 << Outputs{{"1.asm", lda}, {"2.asm", lda}};
  // Lines are added and never merged, so opening the same dump again gives a second, identical
  // line.
  QTest::newRow("same dump twice: two lines")
      << QList<Step>{OpenFile("$T/ma.bin"), OpenFile("$T/ma.bin")}
      << QStringList{kMicroAdeLine, kMicroAdeLine} << QStringList{} << TapeKind::MicroAde << 10
      << Outputs{};
  QTest::newRow("nothing loaded")
      << QList<Step>{ConvertRefused()} << QStringList{} << QStringList{"Not a text file"}
      << TapeKind::NotText << 0 << Outputs{};
  // A cancelled open drops the dump that was loaded, and the convert that follows is refused.
  // Cancelling the save dialog, in the next row, leaves the dump loaded.
  QTest::newRow("cancelled open forgets the dump")
      << QList<Step>{OpenFile("$T/ma.bin"), CancelOpen(), ConvertRefused()}
      << QStringList{kMicroAdeLine} << QStringList{"Not a text file"} << TapeKind::NotText << 0
      << Outputs{};
  QTest::newRow("cancelled save writes nothing")
      << QList<Step>{OpenFile("$T/ma.bin"), CancelConvert()} << QStringList{kMicroAdeLine}
      << QStringList{} << TapeKind::MicroAde << 10 << Outputs{};
  // A failed open also leaves nothing of the dump loaded before it: kind and count are back at
  // NotText and 0, while the line already in the box stays.
  QTest::newRow("dump that does not exist")
      << QList<Step>{OpenFile("$T/ma.bin"), OpenFile("$T/nothere.bin"), ConvertRefused()}
      << QStringList{kMicroAdeLine}
      << QStringList{"Opening file nothere.bin failed", "Not a text file"} << TapeKind::NotText << 0
      << Outputs{};
  QTest::newRow("a FIFO is no dump")
      << QList<Step>{OpenFile("$T/fifo")} << QStringList{}
      << QStringList{"Opening file fifo failed"} << TapeKind::NotText << 0 << Outputs{};
  QTest::newRow("empty after Micro Ade: nothing stale")
      << QList<Step>{OpenFile("$T/ma.bin"), OpenFile("$T/empty.bin"), ConvertRefused()}
      << QStringList{kMicroAdeLine, "Tape file = empty.bin, Size =0 not a text file"}
      << QStringList{"Not a text file"} << TapeKind::NotText << 0 << Outputs{};
  // One byte is enough to be recognised, but it holds no text. The conversion still succeeds and
  // leaves an existing, empty file.
  QTest::newRow("one byte 0x10 is CW Moser")
      << QList<Step>{OpenFile("$T/one.bin"), ConvertTo("$T/one.asm")}
      << QStringList{"Tape file = one.bin, Size =1 is a CW Moser text file", Created("one.asm"),
                     kConverted}
      << QStringList{} << TapeKind::CWMoser << 1 << Outputs{{"one.asm", ""}};
  // Here the file was read, so the count stays at 3 although the kind is NotText. After an open
  // that failed the count is 0.
  QTest::newRow("not a text file")
      << QList<Step>{OpenFile("$T/notext.bin"), ConvertRefused()}
      << QStringList{"Tape file = notext.bin, Size =3 not a text file"}
      << QStringList{"Not a text file"} << TapeKind::NotText << 3 << Outputs{};
  QTest::newRow("too large: refused, nothing loaded")
      << QList<Step>{OpenFile("$T/ma.bin"), OpenFile("$T/big.bin"), ConvertRefused()}
      << QStringList{kMicroAdeLine}
      << QStringList{"Tape file big.bin is larger than 65536 bytes", "Not a text file"}
      << TapeKind::NotText << 0 << Outputs{};
  // A dump of exactly 65536 bytes must still load; the row above shows that one byte more is
  // refused.
  QTest::newRow("largest dump")
      << QList<Step>{OpenFile("$T/max.bin"), ConvertTo("$T/max.asm")}
      << QStringList{"Tape file  max.bin, Size =65536 is a Micro Ade text file",
                     Created("max.asm"), kConverted}
      << QStringList{} << TapeKind::MicroAde << 65536
      << Outputs{{"max.asm", QByteArray(65532, 'A') + "\r\n"}};
  QTest::newRow("read-only dump loads")
      << QList<Step>{OpenFile("$T/ro.bin")}
      << QStringList{"Tape file = ro.bin, Size =7 is a CW Moser text file"} << QStringList{}
      << TapeKind::CWMoser << 7 << Outputs{};
  // A conversion that cannot create its file adds no line to the box and keeps the dump, so the
  // user can pick another folder without loading it again.
  QTest::newRow("folder that does not exist")
      << QList<Step>{OpenFile("$T/ma.bin"), ConvertTo("$T/nofolder/out.asm")}
      << QStringList{kMicroAdeLine} << QStringList{"Error opening text file: Invalid filename"}
      << TapeKind::MicroAde << 10 << Outputs{};
  QTest::newRow("existing file replaced without a question")
      << QList<Step>{OpenFile("$T/cw.bin"), ConvertTo("$T/existing.asm")}
      << QStringList{kCWMoserLine, Created("existing.asm"), kConverted} << QStringList{}
      << TapeKind::CWMoser << 7 << Outputs{{"existing.asm", lda}};
  QTest::newRow("name without extension gets .asm")
      << QList<Step>{OpenFile("$T/ma.bin"), ConvertTo("$T/plain")}
      << QStringList{kMicroAdeLine, Created("plain.asm"), kConverted} << QStringList{}
      << TapeKind::MicroAde << 10 << Outputs{{"plain.asm", lda}};
}

void MainformTest::commandSequences() {
  QFETCH(QList<Step>, steps);
  QFETCH(QStringList, lines);
  QFETCH(QStringList, messages);
  QFETCH(TapeKind, kind);
  QFETCH(int, count);
  QFETCH(Outputs, outputs);

  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  // All steps share one form and one driver, so a later step starts from whatever the earlier ones
  // left loaded.
  for (const Step& step : steps) Run(form, step, driver);

  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts().replaceInStrings(dir_->path(), "$T"), messages);
  for (const ModalDriver::Seen& seen : driver.seen()) {
    // File dialogs have their own checks in fileDialogs(); the title, icon and button rules here
    // are for message boxes.
    if (seen.isFileDialog) continue;
    QCOMPARE(seen.title, QStringLiteral("Vellmor"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
  }
  QCOMPARE(Lines(form), lines);
  QCOMPARE(form.State().LoadedKind(), kind);
  QCOMPARE(form.State().BufferCount, count);
  // No step may leave a file open, whether it succeeded, was cancelled or failed.
  QVERIFY(!form.State().JuniorFileIsOpen);
  QVERIFY(!form.State().AsmFileIsOpen);
  for (auto output = outputs.cbegin(); output != outputs.cend(); ++output)
    QCOMPARE(Read(output.key()), output.value());
  // Nothing but the expected outputs appeared.
  const QStringList made = QDir(dir_->path()).entryList({"*.asm", "plain*"}, QDir::Files | QDir::System);
  // init() puts existing.asm and full.asm there, so these two are allowed in each row. The
  // "plain*" pattern also finds a file "plain" without its suffix, which would show that .asm had
  // not been added.
  for (const QString& name : made)
    QVERIFY2(name == "existing.asm" || name == "full.asm" || outputs.contains(name), qPrintable(name));
}

void MainformTest::fileDialogs() {
  Write("noext", kMicroAde);
  // The first open dialog starts in the home folder, so a file of that name has to be there to be
  // listed. The one that is then chosen lies in the test's folder.
  QVERIFY(QFile::copy(T("$T/noext"), home_.path() + "/noext"));
  const QString startFolder = QDir::currentPath();
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;

  // First open: the home folder (never the working folder), names without a dot listed.
  driver.AnswerFileDialog({T("$T/noext"), QStringLiteral("noext")});
  driver.Run([&] { form.MenuOpenFile->trigger(); });
  // Cancelled: the last confirmed choice stays.
  driver.AnswerFileDialog({std::nullopt, {}});
  driver.Run([&] { form.MenuOpenFile->trigger(); });
  driver.AnswerFileDialog({T("$T/ma.bin"), {}});
  driver.Run([&] { form.MenuOpenFile->trigger(); });
  driver.AnswerFileDialog({T("$T/out"), {}});
  driver.Run([&] { form.MenuConvert->trigger(); });
  driver.AnswerFileDialog({std::nullopt, {}});
  driver.Run([&] { form.MenuConvert->trigger(); });

  VERIFY_NO_PROBLEMS(driver);
  const QList<ModalDriver::Seen>& seen = driver.seen();
  // Five triggers, five dialogs. The check also keeps the loop below inside expected.
  QCOMPARE(seen.size(), 5);
  struct Expected {
    QString title, directory, fileName;
  };
  const QString open = "Open existing file";
  const QString save = "Save to assembler text file";
  // Each dialog starts from the last confirmed choice of its own kind. The third still proposes
  // noext because the second was cancelled. The first save dialog ignores the folder used for
  // opening, and the second proposes out.asm although only "out" was typed.
  const QList<Expected> expected{{open, home_.path(), ""},
                                 {open, dir_->path(), "noext"},
                                 {open, dir_->path(), "noext"},
                                 {save, home_.path() + "/Documents", "test.asm"},
                                 {save, dir_->path(), "out.asm"}};
  for (int i = 0; i < seen.size(); ++i) {
    QCOMPARE(seen[i].title, expected[i].title);
    QCOMPARE(seen[i].directory, expected[i].directory);
    QCOMPARE(seen[i].fileName, expected[i].fileName);
    QCOMPARE(seen[i].filterText, QStringLiteral("All files (*.*)"));
  }
  QCOMPARE(Lines(form), QStringList({"Tape file  noext, Size =10 is a Micro Ade text file",
                                     kMicroAdeLine, Created("out.asm"), kConverted}));
  // Browsing to other folders must not move the process's working folder.
  QCOMPARE(QDir::currentPath(), startFolder);

  QCOMPARE(form.OpenJuniorFile->testOption(QFileDialog::DontUseNativeDialog), true);
  QCOMPARE(form.SavetoASMfile->testOption(QFileDialog::DontConfirmOverwrite), true);
  QCOMPARE(form.SavetoASMfile->defaultSuffix(), QStringLiteral("asm"));
}

void MainformTest::completionListClosesWithTheDialog() {
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  // Lists the visible top-level windows other than the form by class name, so a completion popup
  // that outlives its dialog is named in the failure.
  const auto strayWindows = [&form] {
    QStringList stray;
    for (const QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && window != &form) stray << window->metaObject()->className();
    return stray;
  };
  // Return while the list is up: each dialog closes, and its list with it.
  driver.AnswerFileDialog({T("$T/ma.bin"), {}, true});
  driver.Run([&] { form.MenuOpenFile->trigger(); });
  QCOMPARE(strayWindows(), QStringList());
  driver.AnswerFileDialog({T("$T/existing.asm"), {}, true});
  driver.Run([&] { form.MenuConvert->trigger(); });
  QCOMPARE(strayWindows(), QStringList());
  // A dialog shown again completes names as before.
  driver.AnswerFileDialog({T("$T/cw.bin"), {}, true});
  driver.Run([&] { form.MenuOpenFile->trigger(); });
  QCOMPARE(strayWindows(), QStringList());
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(QApplication::activePopupWidget(), nullptr);
  QCOMPARE(Lines(form),
           QStringList({kMicroAdeLine, Created("existing.asm"), kConverted, kCWMoserLine}));
}

void MainformTest::generalErrorReport_data() {
  // Three ways to leave the report that must all mean "go on". The test body is the same for each
  // of them.
  QTest::addColumn<ModalDriver::MessageAnswer>("answer");
  QTest::newRow("OK") << ModalDriver::MessageAnswer::Ok;
  QTest::newRow("Esc") << ModalDriver::MessageAnswer::Escape;
  QTest::newRow("close box") << ModalDriver::MessageAnswer::CloseBox;
}

void MainformTest::generalErrorReport() {
  QFETCH(ModalDriver::MessageAnswer, answer);
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  Run(form, OpenFile("$T/ma.bin"), driver);
  // Queued after the open, which shows no message box, and before the conversion, whose report is
  // the one to be answered.
  driver.AnswerMessageBox(answer);
  // Writing to a full disk fails when the text is written out.
  Run(form, ConvertTo("$T/full.asm"), driver);

  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(), QStringList{"Disk full." + kReportTail});
  const ModalDriver::Seen& report = driver.seen().last();
  QCOMPARE(report.title, QStringLiteral("Vellmor"));
  QCOMPARE(report.icon, QMessageBox::Critical);
  QCOMPARE(report.buttons, QStringList({"OK", "Abort"}));
  // Return and Esc both lead to OK, so killing the program takes a deliberate choice of Abort.
  QCOMPARE(report.defaultButton, QStringLiteral("OK"));
  QCOMPARE(report.escapeButton, QStringLiteral("OK"));
  // The command ended at the failure; the program goes on.
  QVERIFY(form.isVisible());
  // "Text file created" is already in the box when the write fails. The missing "Text file
  // converted" line is what marks the conversion as broken off.
  QCOMPARE(Lines(form), QStringList({kMicroAdeLine, Created("full.asm")}));
  QCOMPARE(form.State().LoadedKind(), TapeKind::MicroAde);

  // The failed file is not reported again by the next command.
  Run(form, OpenFile("$T/cw.bin"), driver);
  VERIFY_NO_PROBLEMS(driver);
  // The driver keeps all it has seen, so a count that is still 1 means the second command brought
  // no new report.
  QCOMPARE(driver.seenMessageTexts().size(), 1);
  QCOMPARE(Lines(form).last(), kCWMoserLine);
  QVERIFY(!form.State().AsmFileIsOpen);
}

// Files of this process may not grow past `bytes` while it lives, as on a
// file system that fills up; writing past it fails with EFBIG.
class FileSizeLimit {
 public:
  // Growing a file past the limit also raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write fails with an error code that the program can report.
  explicit FileSizeLimit(rlim_t bytes) : oldHandler_(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Only the soft limit is lowered. A process without privileges could not raise the hard limit
    // again, and the destructor would then be unable to restore it.
    const rlimit limit{bytes, old_.rlim_max};
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // The limit goes back up before the signal handler does, so there is no moment with a low limit
  // and a deadly signal.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // A constructor cannot return an error, so the test has to ask before it relies on the limit.
  [[nodiscard]] bool isSet() const { return set_; }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
  bool set_ = false;
};

void MainformTest::failedConversionKeepsTheOldFile() {
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  Run(form, OpenFile("$T/max.bin"), driver);
  // Hidden files are listed too, so a temporary file left behind by the failed conversion would
  // show up in the comparison further down.
  const QStringList before = QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
  {
    // The text to write is 65532 letters and a line end, 65534 bytes, far past 4096. The dump was
    // loaded before, and the block ends the limit in time for the second attempt.
    const FileSizeLimit limit(4096);
    QVERIFY(limit.isSet());
    Run(form, ConvertTo("$T/existing.asm"), driver);
  }
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(), QStringList{"File too large." + kReportTail});
  QCOMPARE(Lines(form), QStringList({"Tape file  max.bin, Size =65536 is a Micro Ade text file",
                                     Created("existing.asm")}));
  // The old content must be whole, not cut or half replaced: a failed conversion may not cost the
  // user the file that was there.
  QCOMPARE(Read("existing.asm"), QByteArray("an older and longer text\r\n"));
  QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);

  // Once there is room again, the same choice replaces it.
  Run(form, ConvertTo("$T/existing.asm"), driver);
  VERIFY_NO_PROBLEMS(driver);
  // mid(2) skips the two lines checked above, the load and the failed attempt, and leaves those of
  // the second conversion.
  QCOMPARE(Lines(form).mid(2), QStringList({Created("existing.asm"), kConverted}));
  QCOMPARE(Read("existing.asm"), QByteArray(65532, 'A') + "\r\n");
}

void MainformTest::errorReportAddsOneFullStop() {
  QCOMPARE(vellmor::ErrorReportText("Disk full"), "Disk full." + kReportTail);
  // A text that already ends in a full stop gets no second one.
  QCOMPARE(vellmor::ErrorReportText("Already ended."), "Already ended." + kReportTail);
}

void MainformTest::unreadableDump() {
  // Root may read a file whatever its permission bits say, so the open would succeed. The test is
  // then run again by name through FailureAsNobody, whose result, when it holds one, is the text
  // of the failure.
  if (::geteuid() == 0) {
    const std::optional<QString> failure = FailureAsNobody(QStringLiteral("unreadableDump"));
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    return;
  }
  Write("secret.bin", kMicroAde);
  // With nothing but the owner's write bit set, even the owner cannot open the file for reading.
  QVERIFY(QFile::setPermissions(T("$T/secret.bin"), QFile::WriteOwner));
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  Run(form, OpenFile("$T/secret.bin"), driver);
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(), QStringList{"Opening file secret.bin failed"});
  QCOMPARE(Lines(form), QStringList());
  QCOMPARE(form.State().LoadedKind(), TapeKind::NotText);
}

void MainformTest::dumpFromTheCommandLine_data() {
  QTest::addColumn<QString>("dump");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<TapeKind>("kind");
  QTest::newRow("a Micro Ade dump") << "$T/ma.bin" << QStringList{kMicroAdeLine} << QStringList{}
                                    << TapeKind::MicroAde;
  // Typed by the user, so the reason is told too (the open dialog's message stays as it is).
  QTest::newRow("a dump that does not exist")
      << "$T/nothere.bin" << QStringList{} << QStringList{"Opening file nothere.bin failed: File not found"}
      << TapeKind::NotText;
  // The file opens without trouble and fails at the first read, so this row covers an error that a
  // check at opening time would not find.
  QTest::newRow("a read error after the open")
      << "$T/mem" << QStringList{} << QStringList{"Opening file mem failed: Input/output error"}
      << TapeKind::NotText;
  QTest::newRow("too large") << "$T/big.bin" << QStringList{}
                             << QStringList{"Tape file big.bin is larger than 65536 bytes"}
                             << TapeKind::NotText;
}

void MainformTest::dumpFromTheCommandLine() {
  QFETCH(QString, dump);
  QFETCH(QStringList, lines);
  QFETCH(QStringList, messages);
  QFETCH(TapeKind, kind);

  // Opens as a file of size 0, whose first read fails.
  QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), T("$T/mem")));
  TMainform form;
  // Handed over before the window is shown, because the dump is to be opened once the first
  // activation has happened.
  form.OpenAfterActivation(T(dump));
  ModalDriver driver;
  // Opened after the first activation has cleared the box, as if chosen in the open dialog.
  driver.Run([&] {
    ShowActivated(form);
    // A row ends in either a line in the box or a message box, so waiting for whichever comes
    // first covers them all. The box is empty after activation, so text in it means that the dump
    // was loaded.
    QVERIFY(QTest::qWaitFor(
        [&] { return !driver.seen().isEmpty() || !form.InfoMemo->toPlainText().isEmpty(); }, 10000));
  });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(), messages);
  QCOMPARE(Lines(form), lines);
  QCOMPARE(form.State().LoadedKind(), kind);

  // The open dialog then starts in that dump's folder, proposing its name.
  driver.AnswerFileDialog({std::nullopt, {}});
  driver.Run([&] { form.MenuOpenFile->trigger(); });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seen().last().directory, dir_->path());
  // This holds for the dumps that could not be loaded as well: a mistyped name is proposed again
  // and can be corrected in the dialog.
  QCOMPARE(driver.seen().last().fileName, QFileInfo(dump).fileName());
}

void MainformTest::drops_data() {
  // Addresses as text, "$T" for the test's folder; "file:" ones are local files.
  QTest::addColumn<QStringList>("urls");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("accepted");
  // The one case that is taken. The other rows differ from it in number, kind of address, kind of
  // file or kind of data.
  QTest::newRow("one local file") << QStringList{"file:$T/ma.bin"} << QString() << true;
  QTest::newRow("two local files")
      << QStringList{"file:$T/ma.bin", "file:$T/cw.bin"} << QString() << false;
  QTest::newRow("a web address") << QStringList{"https://example.org/ma.bin"} << QString() << false;
  QTest::newRow("a folder") << QStringList{"file:$T"} << QString() << false;
  QTest::newRow("text") << QStringList{} << QStringLiteral("LDA") << false;
}

void MainformTest::drops() {
  QFETCH(QStringList, urls);
  QFETCH(QString, text);
  QFETCH(bool, accepted);

  TMainform form;
  ShowActivated(form);
  QTest::keyClicks(form.InfoMemo, "kept");
  QMimeData data;
  QList<QUrl> addresses;
  // mid(5) cuts off "file:", so "file:$T/ma.bin" becomes "$T/ma.bin", which T() turns into a real
  // path. Other addresses go to QUrl as they are.
  for (const QString& url : urls)
    addresses << (url.startsWith("file:") ? QUrl::fromLocalFile(T(url.mid(5))) : QUrl(url));
  // Urls and text are set only when the row has them, so the plain text row carries no url list at
  // all.
  if (!addresses.isEmpty()) data.setUrls(addresses);
  if (!text.isEmpty()) data.setText(text);
  // Dropped on the information box, through the window as the system delivers it.
  const QPointF where = form.InfoMemo->mapTo(&form, form.InfoMemo->rect().center());
  // The events are sent in the order of a real drag: enter, move, drop. They go to the window's
  // handle rather than the box, so Qt itself has to find the widget under the pointer and offer it
  // the drag.
  QDragEnterEvent enter(where.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                        Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.windowHandle(), &enter);
  QDragMoveEvent move(where.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                      Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.windowHandle(), &move);
  QCOMPARE(move.isAccepted(), accepted);
  // Sent even when the move was refused, to show that neither the box nor the form then takes the
  // data, not even plain text that a text box would usually insert.
  QDropEvent drop(where, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  ModalDriver driver;
  driver.Run([&] {
    QCoreApplication::sendEvent(form.windowHandle(), &drop);
    // The open comes queued, after the drop has been answered.
    QCoreApplication::processEvents();
    // Two lines are the typed "kept" and the line about the dump. A refused drop has nothing to
    // wait for, so there the events that are pending are processed and no more.
    if (accepted) QVERIFY(QTest::qWaitFor([&] { return Lines(form).size() == 2; }, 10000));
  });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(Lines(form), accepted ? QStringList({"kept", kMicroAdeLine}) : QStringList{"kept"});
  QCOMPARE(form.State().LoadedKind(), accepted ? TapeKind::MicroAde : TapeKind::NotText);
}

// route picks how a browser is found and how it behaves, and help() builds the matching folders
// and scripts from it. A row with an empty report expects no message box, and one with empty
// arguments expects that no browser was started.
void MainformTest::help_data() {
  QTest::addColumn<QString>("route");
  QTest::addColumn<QString>("page");  // where the help page is: "start" folder, "installed", "none"
  // The desktop entry's Exec value; %1 stands for the stand-in browser.
  QTest::addColumn<QString>("exec");
  QTest::addColumn<QString>("arguments");  // as the stand-in writes them; empty: not started
  QTest::addColumn<QString>("report");
  // The quotes are needed because the recorder script lies in "browser dir", whose name has a
  // space. Without them the command would be split in the middle of the path.
  const QString plain = "\"%1\" %u";
  QTest::newRow("desktop default for text/html")
      << "desktop" << "start" << plain << "[vellmor.html]" << "";
  QTest::newRow("desktop entry in a vendor folder")
      << "vendor" << "start" << plain << "[vellmor.html]" << "";
  QTest::newRow("xdg-open when the desktop names none")
      << "xdg-open" << "start" << plain << "[vellmor.html]" << "";
  QTest::newRow("a known browser on the search path")
      << "firefox" << "start" << plain << "[vellmor.html]" << "";
  QTest::newRow("started elsewhere: the installed page")
      << "desktop" << "installed" << plain << "[$T/installed/vellmor.html]" << "";
  // Snap's entries start the browser through env; the page goes to the browser, not to env.
  QTest::newRow("snap: env and a variable before the browser")
      << "desktop" << "start"
      << "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/firefox_firefox.desktop "
         "\"%1\" %u"
      << "[vellmor.html]" << "";
  QTest::newRow("Flatpak: the page between its file-forwarding marks")
      << "desktop" << "start"
      << "\"%1\" run --branch=stable --arch=x86_64 --command=firefox org.mozilla.firefox @@u %u @@"
      << "[run] [--branch=stable] [--arch=x86_64] [--command=firefox] [org.mozilla.firefox] [@@u] "
         "[vellmor.html] [@@]"
      << "";
  // %i is an argument of its own and vanishes whole, while %c leaves the rest of its argument,
  // "--name=". "%%" becomes one percent sign and %F is replaced by the page.
  QTest::newRow("other field codes dropped, %% kept")
      << "desktop" << "start" << "\"%1\" %i --name=%c --rate=50%% %F" << "[--name=] [--rate=50%] [vellmor.html]"
      << "";
  QTest::newRow("no field code: the page last") << "desktop" << "start" << "\"%1\" --new-tab"
                                                << "[--new-tab] [vellmor.html]" << "";
  QTest::newRow("no page anywhere")
      << "desktop" << "none" << plain << "" << "Cannot find the help page vellmor.html.";
  QTest::newRow("no browser at all")
      << "none" << "start" << plain << "" << "Cannot execute empty command-line.";
  // The program exists but has no execute permission, so starting it fails at once and no
  // arguments are recorded.
  QTest::newRow("a browser that cannot be started")
      << "refused" << "start" << plain << ""
      << "Cannot execute \"$T/notexec\": Permission denied (error 13).";
  QTest::newRow("an opener that fails and says why")
      << "failing" << "start" << plain << "[vellmor.html]"
      << "xdg-open: no method available for opening 'vellmor.html'.";
  // As xdg-open does without a browser: one line of the shell for every
  // browser it tried, then what it could not do.
  QTest::newRow("an opener that fails with many lines")
      << "noisy" << "start" << plain << "[vellmor.html]"
      << "xdg-open: no method available for opening 'vellmor.html'.";
  // Debian's chromium is a script whose test of the memory size trips up
  // dash before the browser says why it cannot start.
  QTest::newRow("a launcher script's noise before the reason")
      << "launcher" << "start" << plain << "[vellmor.html]"
      << "[9:9:1218/110503.112233:ERROR:ozone_platform_x11.cc(240)] Missing X server or $DISPLAY\n"
         "[9:9:1218/110503.112260:ERROR:env.cc(255)] The platform failed to initialize.  Exiting.";
  // Both lines on the error output come from the shell. The first complaint is still left out and
  // the last one is reported, since it is the nearest thing to a reason.
  QTest::newRow("a launcher script that says nothing but the shell's complaints")
      << "script-only" << "start" << plain << "[vellmor.html]"
      << "$T/browser dir/recorder: 12: exec: /usr/lib/chromium/chromium: not found.";
  QTest::newRow("an opener that fails without a word")
      << "silent" << "start" << plain << "[vellmor.html]" << "Cannot open vellmor.html.";
}

// Builds a small desktop of its own in the test's folder: a search path, desktop entries, help
// pages and a recorder script in place of the browser. It then opens the help twice and compares
// what was recorded and reported.
void MainformTest::help() {
  QFETCH(QString, route);
  QFETCH(QString, page);
  QFETCH(QString, exec);
  QFETCH(QString, arguments);
  QFETCH(QString, report);

  // The stand-in browser writes its working folder and arguments, one line a start.
  // The search path holds nothing but the stand-ins, so only builtins are used.
  QDir here(dir_->path());
  QVERIFY(here.mkpath("bin") && here.mkpath("browser dir") && here.mkpath("docs") &&
          here.mkpath("installed") && here.mkpath("home-data/applications") &&
          here.mkpath("data/applications/vendor"));
  const QString recorder = T("$T/browser dir/recorder");
  // A failing opener records too, then says why (or nothing) and ends with a failure.
  QString ending = route == "silent" ? "exit 4\n" : "";
  // Fifteen complaints on the error output before the line that matters, which is added further
  // down. The report has to pick out that last one.
  if (route == "noisy") {
    for (const char* browser : {"x-www-browser", "firefox", "iceweasel", "seamonkey", "mozilla",
                                "epiphany", "konqueror", "chromium", "chromium-browser",
                                "google-chrome", "www-browser", "links2", "elinks", "links", "lynx"})
      ending += QStringLiteral("echo \"/usr/bin/xdg-open: 882: %1: not found\" >&2\n").arg(browser);
  }
  if (route == "launcher" || route == "script-only")
    ending += "echo \"$0: 9: [: 25275699200: unexpected operator\" >&2\n";
  if (route == "launcher") {
    ending += "echo '[9:9:1218/110503.112233:ERROR:ozone_platform_x11.cc(240)] Missing X server or $DISPLAY' >&2\n"
              "echo '[9:9:1218/110503.112260:ERROR:env.cc(255)] The platform failed to initialize.  Exiting.' >&2\n"
              "exit 1\n";
  }
  if (route == "script-only")
    ending += "echo \"$0: 12: exec: /usr/lib/chromium/chromium: not found\" >&2; exit 127\n";
  // Added last, so that the reason follows the noise of the noisy route. $1 is the page, because
  // these routes use the plain Exec value with the page as its one argument.
  if (route == "failing" || route == "noisy")
    ending += "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3\n";
  // The line is written before the ending runs, so failing scripts leave a record too. A start in
  // docs with the page gives "$T/docs [vellmor.html]". The brackets show where an argument begins
  // and ends, and appending keeps one line for each start.
  Write("browser dir/recorder",
        T("#!/bin/sh\nline=$(pwd -P)\nfor a in \"$@\"; do line=\"$line [$a]\"; done\n"
          "printf '%s\\n' \"$line\" >> '$T/record'\n" + ending)
            .toLocal8Bit());
  // Permissions are set after writing, since the file could not be opened for writing with these.
  // The shell needs the read bit as well as the execute bit to run a script.
  QVERIFY(QFile::setPermissions(recorder, QFile::ReadOwner | QFile::ExeOwner));
  // An entry in a subfolder of applications has the folder in its id, joined by a hyphen:
  // vendor/standin.desktop is known as vendor-standin.desktop.
  const QString desktopId = route == "vendor" ? "vendor-standin.desktop" : "standin.desktop";
  const QString program = route == "refused" ? T("$T/notexec") : recorder;
  Write("notexec", "#!/bin/sh\n");
  // Entries may start with env (as snap's do), found on the search path.
  QVERIFY(QFile::link(QStringLiteral("/usr/bin/env"), T("$T/bin/env")));
  // Answers this one query and is silent on others, so a lookup that asks in another way finds no
  // default browser.
  Write("bin/xdg-mime",
        QStringLiteral("#!/bin/sh\n[ \"$*\" = \"query default text/html\" ] && echo %1\n")
            .arg(desktopId)
            .toLocal8Bit());
  QVERIFY(QFile::setPermissions(T("$T/bin/xdg-mime"), QFile::ReadOwner | QFile::ExeOwner));
  // The two extra keys are traps. TryExec names a program that is not on the search path and yet
  // the entry must be used, and the Exec of the second group must not replace the first one.
  const QByteArray entry =
      QStringLiteral("[Desktop Entry]\nType=Application\nName=Stand-in\nTryExec=nothing\n"
                     "Exec=%1\n\n[Desktop Action new-window]\nExec=wrong\n")
          .arg(exec.arg(program))
          .toLocal8Bit();
  if (route == "vendor") Write("data/applications/vendor/standin.desktop", entry);
  if (route != "vendor" && route != "xdg-open" && route != "firefox" && route != "none")
    Write("home-data/applications/standin.desktop", entry);
  // Without xdg-mime the desktop names no default. The route's name is also the file name of the
  // recorder's copy in bin, so the program is found under exactly that name.
  if (route == "xdg-open" || route == "firefox") {
    QVERIFY(QFile::remove(T("$T/bin/xdg-mime")));
    QVERIFY(QFile::copy(recorder, T("$T/bin/") + route));
  }
  if (route == "none") QVERIFY(QFile::remove(T("$T/bin/xdg-mime")));
  // "start" puts a page both in the working folder and in the installed place. The plain name
  // vellmor.html in the expected arguments shows that the one in the working folder wins.
  if (page == "start") Write("docs/vellmor.html", "<html></html>");
  if (page != "none") Write("installed/vellmor.html", "<html></html>");

  // Set only after the folders are filled, and put back when the test ends. Programs and desktop
  // entries of the machine itself cannot take part, whatever is installed there.
  EnvOverride path("PATH", QFile::encodeName(T("$T/bin")));
  EnvOverride dataHome("XDG_DATA_HOME", QFile::encodeName(T("$T/home-data")));
  EnvOverride dataDirs("XDG_DATA_DIRS", QFile::encodeName(T("$T/data")));
  const QString startFolder = QDir::currentPath();
  // The page is looked for in the working folder, so the process moves there before the form is
  // made.
  QVERIFY(QDir::setCurrent(T("$T/docs")));

  TMainform form;
  form.InstalledHelpPage = T("$T/installed/vellmor.html");
  ShowActivated(form);
  QTest::keyClicks(form.InfoMemo, "kept");
  ModalDriver driver;
  // In these routes the opener does start and fails afterwards, so its report comes after the menu
  // command has returned. The others report at once or not at all.
  const bool reportLater = route == "failing" || route == "noisy" || route == "silent" ||
                           route == "launcher" || route == "script-only";
  // The second round shows that a failure or a running browser does not stand in the way of asking
  // for help again. The number doubles as the count of reports to wait for: 1 in the first round,
  // 2 in the second.
  for (int help = 1; help <= 2; ++help) {
    driver.Run([&] {
      form.MenuHelp->trigger();
      // The opener's failure comes a moment later; the window carries on meanwhile.
      if (reportLater) QVERIFY(QTest::qWaitFor([&] { return driver.seen().size() == help; }, 10000));
    });
  }
  // Done before the checks, because a failed one leaves the function and later tests would then
  // run in a folder that is deleted. A failed wait in the loop leaves just the lambda, so this
  // line is still reached.
  QVERIFY(QDir::setCurrent(startFolder));

  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(form.InfoMemo->toPlainText(), QStringLiteral("kept"));
  // The report must come once for each round, with the same text, and must leave the window open.
  if (!report.isEmpty()) {
    QCOMPARE(driver.seenMessageTexts(), QStringList({T(report) + kReportTail, T(report) + kReportTail}));
    QCOMPARE(driver.seen().first().icon, QMessageBox::Critical);
    QVERIFY(form.isVisible());
  } else {
    QCOMPARE(driver.seenMessageTexts(), QStringList());
  }
  if (arguments.isEmpty()) return;
  // Started twice, detached: two runs, each in our working folder with the page among its arguments.
  const QByteArray run = T("$T/docs " + arguments + "\n").toLocal8Bit();
  // The browser runs on its own and may write its line after the command has returned, so the
  // record is polled. Both starts have to give the same line.
  QTRY_COMPARE_WITH_TIMEOUT(Read("record"), run + run, 10000);
}

void MainformTest::about() {
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  driver.Run([&] { form.MenuAbout->trigger(); });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seen().size(), 1);
  const ModalDriver::Seen& box = driver.seen().first();
  QCOMPARE(box.title, QStringLiteral("Vellmor"));
  QCOMPARE(box.text, QStringLiteral("Convert KIM-1 cassette dumps to text file Vellmor V1.3"));
  QCOMPARE(box.icon, QMessageBox::NoIcon);
  QCOMPARE(box.buttons, QStringList{"OK"});
  QCOMPARE(form.InfoMemo->toPlainText(), QString());
  // Showing the box changes nothing in the form: no text is added and no dump counts as loaded.
  QCOMPARE(form.State().LoadedKind(), TapeKind::NotText);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so moc's output has
// to be included below for the slots to be found.
QTEST_MAIN(MainformTest)
#include "mainform_test.moc"
