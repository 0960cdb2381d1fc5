#include <cstdint>
#include <optional>
#include <vector>

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "mainform.h"
#include "modal_driver.h"
#include "window_fixture.h"

using vellmor::TapeKind;

namespace {

// One line "LDA" in each layout.
const QByteArray kMicroAde = QByteArray::fromHex("0d000a4c44410d001440");

// A paper-tape record line as the monitor punches it, with its checksum
// (the 16-bit sum of count, address and data), or a wrong one.
QByteArray RecordLine(std::uint16_t address, const QByteArray& data, bool goodChecksum = true) {
  QByteArray bytes;
  bytes.append(static_cast<char>(data.size()));
  bytes.append(static_cast<char>(address >> 8));
  bytes.append(static_cast<char>(address & 0xFF));
  bytes.append(data);
  std::uint16_t sum = 0;
  for (const char byte : bytes) sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(byte));
  if (!goodChecksum) sum = static_cast<std::uint16_t>(sum + 1);
  bytes.append(static_cast<char>(sum >> 8));
  bytes.append(static_cast<char>(sum & 0xFF));
  return ";" + bytes.toHex().toUpper() + "\r\n";
}

// The last record, counting `records` data records.
QByteArray LastLine(int records) { return RecordLine(static_cast<std::uint16_t>(records), {}); }

using Answers = QList<ModalDriver::MessageAnswer>;

}  // namespace

#define VERIFY_NO_PROBLEMS(driver) \
  QVERIFY2((driver).problems().isEmpty(), qPrintable((driver).problems().join(QStringLiteral("; "))))

Q_DECLARE_METATYPE(vellmor::TapeKind)
Q_DECLARE_METATYPE(Answers)

class TapeWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void paperTapes_data();
  void paperTapes();
  void damagedPaperTapeConverts();
  void paperTapeFromOutside_data();
  void paperTapeFromOutside();

 private:
  QString T(QString text) const { return text.replace(QStringLiteral("$T"), dir_->path()); }
  void Write(const QString& name, const QByteArray& bytes) const;
  QByteArray Read(const QString& name) const;
  QStringList Lines(const TMainform& form) const;
  void Open(TMainform& form, const QString& name, ModalDriver& driver) const;

  PrivateHome home_;
  std::optional<QTemporaryDir> dir_;
};

void TapeWindowTest::initTestCase() { QVERIFY(home_.Enter()); }

void TapeWindowTest::init() {
  dir_.emplace();
  QVERIFY(dir_->isValid());
}

void TapeWindowTest::Write(const QString& name, const QByteArray& bytes) const {
  QFile file(dir_->filePath(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TapeWindowTest::Read(const QString& name) const {
  QFile file(dir_->filePath(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

QStringList TapeWindowTest::Lines(const TMainform& form) const {
  QString text = form.InfoMemo->toPlainText();
  if (text.isEmpty()) return {};
  return text.replace(dir_->path(), QStringLiteral("$T")).split(u'\n');
}

void TapeWindowTest::Open(TMainform& form, const QString& name, ModalDriver& driver) const {
  driver.AnswerFileDialog({dir_->filePath(name), {}});
  driver.Run([&form] { form.MenuOpenFile->trigger(); });
}

void TapeWindowTest::paperTapes_data() {
  QTest::addColumn<QByteArray>("tape");
  QTest::addColumn<Answers>("answers");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<TapeKind>("kind");
  QTest::addColumn<int>("count");

  const QByteArray nuls(6, '\0');
  const QByteArray good = RecordLine(0x2000, kMicroAde);
  const QString loaded = "Tape file  prog.ptp [$2000-$2009], Size =10 is a Micro Ade text file";
  const QString damaged = "Tape file prog.ptp is damaged: ";
  const QString question = "\n\nLoad the damaged data?";

  QTest::newRow("one record")
      << "\r\n" + nuls + good + "\r\n" + nuls + LastLine(1) << Answers{} << QStringList{}
      << QStringList{loaded} << TapeKind::MicroAde << 10;
  QTest::newRow("two records with a gap between them")
      << RecordLine(0x2000, kMicroAde.left(6)) + RecordLine(0x2008, kMicroAde.mid(8)) + LastLine(2)
      << Answers{} << QStringList{}
      << QStringList{"Tape file  prog.ptp [$2000-$2009], Size =10 is a Micro Ade text file",
                     "Gap $2006-$2007 never loaded, read as $00"}
      << TapeKind::MicroAde << 10;
  QTest::newRow("bad checksum, No: nothing loaded")
      << RecordLine(0x2000, kMicroAde, false) + LastLine(1) << Answers{ModalDriver::MessageAnswer::No}
      << QStringList{damaged + "line 1: checksum error" + question} << QStringList{}
      << TapeKind::NotText << 0;
  QTest::newRow("bad checksum, Esc: nothing loaded")
      << RecordLine(0x2000, kMicroAde, false) + LastLine(1)
      << Answers{ModalDriver::MessageAnswer::Escape}
      << QStringList{damaged + "line 1: checksum error" + question} << QStringList{}
      << TapeKind::NotText << 0;
  QTest::newRow("bad checksum, Yes: the damaged record loads")
      << RecordLine(0x2000, kMicroAde, false) + LastLine(1) << Answers{ModalDriver::MessageAnswer::Yes}
      << QStringList{damaged + "line 1: checksum error" + question} << QStringList{loaded}
      << TapeKind::MicroAde << 10;
  QTest::newRow("torn tape, Yes: what was read loads")
      << good << Answers{ModalDriver::MessageAnswer::Yes}
      << QStringList{damaged + "line 2: the tape ends without its last record" + question}
      << QStringList{loaded} << TapeKind::MicroAde << 10;
  QTest::newRow("two faults, the first named")
      << RecordLine(0x2000, kMicroAde, false) + LastLine(2) << Answers{ModalDriver::MessageAnswer::No}
      << QStringList{damaged + "line 1: checksum error (and 1 more fault)" + question}
      << QStringList{} << TapeKind::NotText << 0;
  QTest::newRow("no record readable")
      << QByteArray(";0A20000D000A4C4G") + "\r\n" + LastLine(1) << Answers{}
      << QStringList{"Tape file prog.ptp: No record on the tape could be read "
                     "(line 1: not a hex digit)"}
      << QStringList{} << TapeKind::NotText << 0;
}

void TapeWindowTest::paperTapes() {
  QFETCH(QByteArray, tape);
  QFETCH(Answers, answers);
  QFETCH(QStringList, messages);
  QFETCH(QStringList, lines);
  QFETCH(TapeKind, kind);
  QFETCH(int, count);

  Write("prog.ptp", tape);
  Write("ma.bin", kMicroAde);
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  // A dump loaded before: whatever the tape gives, nothing of it stays.
  Open(form, "ma.bin", driver);
  for (const ModalDriver::MessageAnswer answer : answers) driver.AnswerMessageBox(answer);
  Open(form, "prog.ptp", driver);

  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(), messages);
  for (const ModalDriver::Seen& seen : driver.seen()) {
    if (seen.isFileDialog || answers.isEmpty()) continue;
    QCOMPARE(seen.title, QStringLiteral("Vellmor"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QStringList({"Yes", "No"}));
    QCOMPARE(seen.defaultButton, QStringLiteral("No"));
    QCOMPARE(seen.escapeButton, QStringLiteral("No"));
  }
  QCOMPARE(Lines(form), QStringList{"Tape file  ma.bin, Size =10 is a Micro Ade text file"} + lines);
  QCOMPARE(form.State().LoadedKind(), kind);
  QCOMPARE(form.State().BufferCount, count);
  QVERIFY(!form.State().JuniorFileIsOpen);
}

void TapeWindowTest::damagedPaperTapeConverts() {
  Write("prog.ptp", RecordLine(0x2000, kMicroAde, false) + LastLine(1));
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  driver.AnswerMessageBox(ModalDriver::MessageAnswer::Yes);
  Open(form, "prog.ptp", driver);
  driver.AnswerFileDialog({T("$T/prog.asm"), {}});
  driver.Run([&form] { form.MenuConvert->trigger(); });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(Lines(form).mid(1), QStringList({"Text file created $T/prog.asm, conversion started",
                                            "Text file converted"}));
  QCOMPARE(Read("prog.asm"), QByteArray("LDA\r\n"));

  // The tape it came from is never replaced by its text.
  driver.AnswerFileDialog({T("$T/prog.ptp"), {}});
  driver.Run([&form] { form.MenuConvert->trigger(); });
  QCOMPARE(driver.seenMessageTexts().last(),
           QStringLiteral("Error opening text file: Refusing to overwrite the tape file"));
  QCOMPARE(Read("prog.ptp"), RecordLine(0x2000, kMicroAde, false) + LastLine(1));
}

void TapeWindowTest::paperTapeFromOutside_data() {
  QTest::addColumn<bool>("dropped");
  QTest::newRow("on the command line") << false;
  QTest::newRow("dropped on the window") << true;
}

void TapeWindowTest::paperTapeFromOutside() {
  QFETCH(bool, dropped);
  Write("prog.ptp", RecordLine(0x2000, kMicroAde, false) + LastLine(1));
  TMainform form;
  if (!dropped) form.OpenAfterActivation(T("$T/prog.ptp"));
  ModalDriver driver;
  driver.AnswerMessageBox(ModalDriver::MessageAnswer::Yes);
  driver.Run([&] {
    ShowActivated(form);
    if (dropped) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(T("$T/prog.ptp"))});
      const QPoint where = form.InfoMemo->mapTo(&form, form.InfoMemo->rect().center());
      QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(form.windowHandle(), &enter);
      QDragMoveEvent move(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(form.windowHandle(), &move);
      QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(form.windowHandle(), &drop);
    }
    QVERIFY(QTest::qWaitFor([&] { return !form.InfoMemo->toPlainText().isEmpty(); }, 10000));
  });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(),
           QStringList{"Tape file prog.ptp is damaged: line 1: checksum error\n\nLoad the damaged data?"});
  QCOMPARE(Lines(form),
           QStringList{"Tape file  prog.ptp [$2000-$2009], Size =10 is a Micro Ade text file"});
}

QTEST_MAIN(TapeWindowTest)
#include "tape_window_test.moc"
