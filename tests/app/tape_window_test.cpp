// SPDX-License-Identifier: MIT
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>
#include <QUrl>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "audio_encoder.h"
#include "cassette_format.h"
#include "mainform.h"
#include "recording_decode.h"
#include "sound_file.h"
#include "modal_driver.h"
#include "window_fixture.h"

using vellmor::TapeKind;

namespace {

// One line "LDA" in each layout.
const QByteArray kMicroAde = QByteArray::fromHex("0d000a4c44410d001440");

// A paper-tape record line as the monitor punches it, with its checksum
// (the 16-bit sum of count, address and data), or a wrong one.
QByteArray RecordLine(std::uint16_t address, const QByteArray& data, bool goodChecksum = true) {
  // The sum is taken before the checksum itself is appended, so it covers exactly the count, the
  // two address bytes and the data. For the ten bytes of kMicroAde at $2000 it is $0173, and the
  // line reads ;0A20000D000A4C44410D0014400173. With goodChecksum false the same line ends in
  // 0174.
  QByteArray bytes;
  // The count is a single byte, so a record can hold at most 255 bytes. Empty data gives a count
  // of zero, which is how LastLine makes its record: LastLine(1) becomes ;0000010001.
  bytes.append(static_cast<char>(data.size()));
  bytes.append(static_cast<char>(address >> 8));
  bytes.append(static_cast<char>(address & 0xFF));
  bytes.append(data);
  std::uint16_t sum = 0;
  // The cast to an unsigned byte matters where char is signed: a byte of $80 or more would
  // otherwise count as negative and lower the sum.
  for (const char byte : bytes) sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(byte));
  if (!goodChecksum) sum = static_cast<std::uint16_t>(sum + 1);
  bytes.append(static_cast<char>(sum >> 8));
  bytes.append(static_cast<char>(sum & 0xFF));
  return ";" + bytes.toHex().toUpper() + "\r\n";
}

// The last record, counting `records` data records.
QByteArray LastLine(int records) { return RecordLine(static_cast<std::uint16_t>(records), {}); }

using Answers = QList<ModalDriver::MessageAnswer>;

// Seven bytes, so a record of them at $0300 ends at $0306, which the expected lines below spell
// out. A change of length here changes those texts too.
const QByteArray kCWMoser = QByteArray::fromHex("10004c44c12000");

// A record of a recording: its ID, address and bytes.
vellmor::tape::Record CassetteRecord(std::uint8_t id, std::uint16_t address, const QByteArray& bytes) {
  // The bytes are copied by iterator and not as a C string, so the zero bytes inside the samples
  // stay in the record. Fields not set here keep the defaults of the type.
  vellmor::tape::Record record;
  record.id = id;
  record.address = address;
  record.data.assign(bytes.begin(), bytes.end());
  return record;
}

// How a record is played onto the test's recording.
struct Played {
  // The tests fill this by position: {record} is a clean record, {record, true} has a wrong
  // checksum, and {record, true, true} has a dropout as well. Keep the order of the fields when
  // adding one.
  vellmor::tape::Record record;
  bool wrongChecksum = false;   // the checksum on tape does not match the data
  bool dropout = false;         // 10 ms of silence in its first data character
};

// At this rate the 0.2 s of silence around a record is 4410 samples, and a dropout of 10 ms is
// 220.
constexpr int kTestRate = 22050;

// Writes a recording of the records, Hypertape 6x unless told (short: about
// a second each), 0.2 s of silence around each. `cutShort` takes seconds
// off its end, as a torn tape does.
void WriteRecording(const QString& path, const std::vector<Played>& records,
                    std::optional<double> cutShort = {},
                    vellmor::tape::TapeSpeed speed = vellmor::tape::TapeSpeed::Hypertape6) {
  using namespace vellmor::tape;
  // The whole recording is gathered in memory first, because dropouts and the cut are made on
  // finished samples. The encoder hands over its sound in blocks, and the callback appends each
  // one.
  std::vector<float> samples;
  EncoderSettings settings;
  settings.sampleRate = kTestRate;
  settings.speed = speed;
  AudioEncoder encoder(settings, [&samples](const float* block, std::size_t count) {
    samples.insert(samples.end(), block, block + count);
  });
  // Kept as index ranges and not as pointers or iterators, since the vector moves its storage as
  // later records are added.
  std::vector<std::pair<std::size_t, std::size_t>> dropouts;
  for (const Played& played : records) {
    // This silence sets the times in the expected messages, such as 0:00.210 for the first record.
    // Changing its length means changing those texts.
    encoder.Silence(0.2);
    // The flush has to come before the size is read: samples still held by the encoder would be
    // missing from `start`, and the dropout would land too early.
    encoder.Flush();
    const std::size_t start = samples.size();
    std::vector<std::uint8_t> characters = CassetteCharacters(played.record);
    // The four checksum digits stand before "/"'s two EOTs... after "/": change the first.
    if (played.wrongChecksum) {
      // The characters end with four checksum digits and two EOTs, so the sixth from the end is
      // the first checksum digit. A "0" becomes "1" and anything else becomes "0": the digit is
      // different but still readable, so the record fails its checksum without any doubtful
      // character.
      std::uint8_t& digit = characters[characters.size() - 6];
      digit = digit == '0' ? '1' : '0';
    }
    encoder.Characters(characters);
    encoder.Flush();
    if (played.dropout) {
      // Past the SYNs, "*", the ID and the address: inside the first data character.
      const std::size_t perCharacter = (samples.size() - start) / characters.size();
      // The 6 stands for two ID digits and four address digits. The third of a character added at
      // the end keeps the gap off the character's edge. At Normal speed a character lasts about
      // 59.6 ms, so the silence covers roughly 20 to 30 ms of it. At Hypertape 6x a character
      // lasts about 10 ms and the gap would run into the next one, so the dropout tests record at
      // Normal speed.
      const std::size_t from = start + perCharacter * (kLeadingSyns + 1 + 6) + perCharacter / 3;
      dropouts.emplace_back(from, from + kTestRate / 100);
    }
  }
  encoder.Silence(0.2);
  encoder.Flush();
  // Dropouts are silenced before the tape is cut, while their indices still refer to the full
  // recording. The second bound stops a range near the end from writing past the samples.
  for (const auto& [from, to] : dropouts)
    for (std::size_t i = from; i < to && i < samples.size(); ++i) samples[i] = 0.0f;
  // A cut longer than the recording leaves it empty instead of wrapping around. A cut of 0.3 s
  // takes 6615 samples: the 4410 of closing silence and 2205, or 100 ms, of the last record. For
  // kCWMoser that leaves eleven of its fourteen data digits, which make five whole bytes,
  // $0300-$0304.
  if (cutShort) samples.resize(samples.size() - std::min(samples.size(), static_cast<std::size_t>(*cutShort * kTestRate)));
  // The writer is closed before the function returns, so the caller can open the recording in the
  // window at once.
  WavWriter writer = WavWriter::Create(QFile::encodeName(path).toStdString(), kTestRate);
  writer.Write(samples.data(), samples.size());
  writer.Close();
}

// The window's own decoder, held at its first report of progress until the
// window tells it to stop (the user cancelled) or the test releases it: the
// test, not the machine's speed, decides what the user sees.
vellmor::window::RecordingDecoder HeldDecoder(std::shared_ptr<std::atomic<bool>> released) {
  // The flag is shared and captured by value, so the decoder can go on reading it even if the test
  // has let go of its own pointer.
  return [released](const std::string& path, const vellmor::tape::DecodeProgress& progress) {
    // Made anew for each decoding, so every recording is held once. It lives behind a shared
    // pointer so that copies of the progress callback still agree on whether the first report has
    // passed.
    auto first = std::make_shared<bool>(true);
    // The real decoder does the work and only its progress reports are intercepted. The callback
    // refers to `progress` and `released` by reference, so the reports have to come before this
    // call returns.
    return vellmor::window::StandardRecordingDecoder()(path, [&, first](double fraction) {
      // The exchange returns the old value: true on the first report, which goes on to the waiting
      // loop, and false on later ones, which pass straight through.
      if (!std::exchange(*first, false)) return progress(fraction);
      // The limit keeps a test whose release never comes from hanging: after 20 seconds the
      // decoding simply goes on.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!released->load() && std::chrono::steady_clock::now() < deadline) {
        // The same fraction is reported about once a millisecond, so the window gets to say
        // whether to go on. A false answer ends the wait and is passed down to the decoder.
        if (!progress(fraction)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // The first report still counts after the release. If the user cancelled just as the test
      // released the decoder, the window's answer here stops the decoding all the same.
      return progress(fraction);
    });
  };
}

// One local file dragged over the box and dropped, as a file manager does.
void DropFile(TMainform& form, const QString& path) {
  // The form must have been shown before, because windowHandle() is null until the native window
  // exists. The data can live on the stack, since sendEvent returns only after the event has been
  // handled.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  // The events go to the window and not to the memo, so Qt itself finds the widget under the
  // point, as in a real drag. The point must therefore be in the form's coordinates.
  const QPoint where = form.InfoMemo->mapTo(&form, form.InfoMemo->rect().center());
  // Enter, move and drop must come in this order: Qt passes the drop on to the widget that took
  // the drag when it entered.
  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.windowHandle(), &enter);
  QDragMoveEvent move(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.windowHandle(), &move);
  QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.windowHandle(), &drop);
}

}  // namespace

// A macro and not a function, because QVERIFY2 leaves the function it stands in when it fails.
// Here that is the test itself, and the failure is reported at the test's own line.
#define VERIFY_NO_PROBLEMS(driver) \
  QVERIFY2((driver).problems().isEmpty(), qPrintable((driver).problems().join(QStringLiteral("; "))))

// Qt Test keeps the columns of a data table as QVariant, so a type used in addColumn and QFETCH
// has to be known to the meta-type system. The declarations stand outside any namespace, as the
// macro requires.
Q_DECLARE_METATYPE(vellmor::TapeKind)
Q_DECLARE_METATYPE(Answers)

class TapeWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test finds the tests through these slots. It runs initTestCase once, then init before each
  // test function and each of its data rows. A slot named with _data fills the table for the slot
  // of the same name, which then runs once per row.
  void initTestCase();
  void init();

  void paperTapes_data();
  void paperTapes();
  void damagedPaperTapeConverts();
  void paperTapeFromOutside_data();
  void paperTapeFromOutside();
  void recordings_data();
  void recordings();
  void damagedRecordNamesItsDoubts();
  void repairedRecordSaysSo();
  void progressAndCancel_data();
  void progressAndCancel();
  void soundFileOrNot();
  void recordingFromOutside_data();
  void recordingFromOutside();
  void recordChoiceNeedsARow_data();
  void recordChoiceNeedsARow();
  void noDropWhileBusy_data();
  void noDropWhileBusy();
  void twoProgramsWithOneId_data();
  void twoProgramsWithOneId();
  void accountAsTheConverterTellsIt_data();
  void accountAsTheConverterTellsIt();

 private:
  // Puts the real directory in place of $T; Lines does the reverse. The argument is taken by value
  // because replace() changes the string in place.
  QString T(QString text) const { return text.replace(QStringLiteral("$T"), dir_->path()); }
  void Write(const QString& name, const QByteArray& bytes) const;
  QByteArray Read(const QString& name) const;
  QStringList Lines(const TMainform& form) const;
  void Open(TMainform& form, const QString& name, ModalDriver& driver) const;

  PrivateHome home_;
  // Optional so that init can replace it: a new directory is made for every row, and the old one
  // is removed with its files when its object is destroyed.
  std::optional<QTemporaryDir> dir_;
};

// Entered once for the whole run, before any window is made.
void TapeWindowTest::initTestCase() { QVERIFY(home_.Enter()); }

// Every test and every row starts with an empty directory, so a file written by one row can't
// satisfy the checks of the next.
void TapeWindowTest::init() {
  dir_.emplace();
  QVERIFY(dir_->isValid());
}

// A failed check here returns from this helper only. The test is marked as failed but its next
// statement still runs.
void TapeWindowTest::Write(const QString& name, const QByteArray& bytes) const {
  QFile file(dir_->filePath(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// The marker makes a file that was never written differ from one that is empty, and it shows up in
// the output of a failed comparison.
QByteArray TapeWindowTest::Read(const QString& name) const {
  QFile file(dir_->filePath(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

// The directory has a random name, so it is turned back into $T to allow fixed expected texts.
QStringList TapeWindowTest::Lines(const TMainform& form) const {
  QString text = form.InfoMemo->toPlainText();
  // Splitting an empty string gives a list with one empty entry, which would not equal the empty
  // list the tests expect from an empty box.
  if (text.isEmpty()) return {};
  return text.replace(dir_->path(), QStringLiteral("$T")).split(u'\n');
}

// The path is queued before the command runs, because trigger() doesn't return until the file
// dialog and any boxes after it are closed. Answers to those later boxes must therefore be queued
// before Open is called.
void TapeWindowTest::Open(TMainform& form, const QString& name, ModalDriver& driver) const {
  driver.AnswerFileDialog({dir_->filePath(name), {}});
  driver.Run([&form] { form.MenuOpenFile->trigger(); });
}

void TapeWindowTest::paperTapes_data() {
  // Each row below must stream its values in the order of these columns, with the same types; Qt
  // Test stops the run on a mismatch.
  QTest::addColumn<QByteArray>("tape");
  QTest::addColumn<Answers>("answers");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<TapeKind>("kind");
  QTest::addColumn<int>("count");

  const QByteArray nuls(6, '\0');
  const QByteArray good = RecordLine(0x2000, kMicroAde);
  // The spacing is part of the expected text: a Micro Ade line has two blanks after "file", while
  // the CW Moser and "not a text file" lines have an equals sign there.
  const QString loaded = "Tape file  prog.ptp [$2000-$2009], Size =10 is a Micro Ade text file";
  const QString damaged = "Tape file prog.ptp is damaged: ";
  const QString question = "\n\nLoad the damaged data?";
  // Every fault is a line of the box, as the command line says it.
  const QString checksumFault = "prog.ptp: line 1: checksum error";

  // The NULs and empty lines stand for blank tape before and between the records. They must
  // neither count as faults nor end up in the data.
  QTest::newRow("one record")
      << "\r\n" + nuls + good + "\r\n" + nuls + LastLine(1) << Answers{} << QStringList{}
      << QStringList{loaded} << TapeKind::MicroAde << 10;
  // The first record fills $2000-$2005 and the second $2008-$2009. The two bytes between them come
  // out as $00, so the size is still 10, and the gap is reported without a question.
  QTest::newRow("two records with a gap between them")
      << RecordLine(0x2000, kMicroAde.left(6)) + RecordLine(0x2008, kMicroAde.mid(8)) + LastLine(2)
      << Answers{} << QStringList{}
      << QStringList{"Tape file  prog.ptp [$2000-$2009], Size =10 is a Micro Ade text file",
                     "Gap $2006-$2007 never loaded, read as $00"}
      << TapeKind::MicroAde << 10;
  // The fault stays in the box although nothing was loaded, so the user can still see why.
  QTest::newRow("bad checksum, No: nothing loaded")
      << RecordLine(0x2000, kMicroAde, false) + LastLine(1) << Answers{ModalDriver::MessageAnswer::No}
      << QStringList{damaged + "line 1: checksum error" + question} << QStringList{checksumFault}
      << TapeKind::NotText << 0;
  QTest::newRow("bad checksum, Esc: nothing loaded")
      << RecordLine(0x2000, kMicroAde, false) + LastLine(1)
      << Answers{ModalDriver::MessageAnswer::Escape}
      << QStringList{damaged + "line 1: checksum error" + question} << QStringList{checksumFault}
      << TapeKind::NotText << 0;
  QTest::newRow("bad checksum, Yes: the damaged record loads")
      << RecordLine(0x2000, kMicroAde, false) + LastLine(1) << Answers{ModalDriver::MessageAnswer::Yes}
      << QStringList{damaged + "line 1: checksum error" + question} << QStringList{loaded, checksumFault}
      << TapeKind::MicroAde << 10;
  QTest::newRow("torn tape, Yes: what was read loads")
      << good << Answers{ModalDriver::MessageAnswer::Yes}
      << QStringList{damaged + "line 2: the tape ends without its last record" + question}
      << QStringList{loaded, "prog.ptp: line 2: the tape ends without its last record"}
      << TapeKind::MicroAde << 10;
  // The closing record claims two records where the tape holds one, which adds a second fault to
  // the bad checksum. The question names the first and counts the rest, while the box lists both.
  QTest::newRow("two faults, the first named")
      << RecordLine(0x2000, kMicroAde, false) + LastLine(2) << Answers{ModalDriver::MessageAnswer::No}
      << QStringList{damaged + "line 1: checksum error (and 1 more fault)" + question}
      << QStringList{checksumFault, "prog.ptp: line 2: the last record counts 2 records, the tape holds 1"}
      << TapeKind::NotText << 0;
  // The G makes the only data record unreadable. With nothing to load there is no question, just a
  // message giving the reason.
  QTest::newRow("no record readable")
      << QByteArray(";0A20000D000A4C4G") + "\r\n" + LastLine(1) << Answers{}
      << QStringList{"Tape file prog.ptp: No record on the tape could be read "
                     "(line 1: not a hex digit)"}
      << QStringList{"prog.ptp: line 1: not a hex digit"} << TapeKind::NotText << 0;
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
  // Queued before the tape is opened, since the question comes up while Open is still running.
  for (const ModalDriver::MessageAnswer answer : answers) driver.AnswerMessageBox(answer);
  Open(form, "prog.ptp", driver);

  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(), messages);
  for (const ModalDriver::Seen& seen : driver.seen()) {
    // A row without answers can still show a box, as the unreadable tape does. That is a plain
    // message, so the checks for the question don't apply to it.
    if (seen.isFileDialog || answers.isEmpty()) continue;
    QCOMPARE(seen.title, QStringLiteral("Vellmor"));
    QCOMPARE(seen.objectName, QStringLiteral("DamagedDataQuestion"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QStringList({"Yes", "No"}));
    // No is both the default and the escape button, so neither a stray Return nor Esc loads
    // damaged data.
    QCOMPARE(seen.defaultButton, QStringLiteral("No"));
    QCOMPARE(seen.escapeButton, QStringLiteral("No"));
  }
  // The line of the first file stays on top, because a later open adds to the box and doesn't
  // clear it.
  QCOMPARE(Lines(form), QStringList{"Tape file  ma.bin, Size =10 is a Micro Ade text file"} + lines);
  QCOMPARE(form.State().LoadedKind(), kind);
  // Zero for the refused tapes, although ma.bin had put ten bytes in the buffer just before:
  // refusing the tape also gives up what was loaded earlier.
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
  // Convert opens a file dialog for the text file to create, so its name has to be queued before
  // the trigger.
  driver.AnswerFileDialog({T("$T/prog.asm"), {}});
  driver.Run([&form] { form.MenuConvert->trigger(); });
  VERIFY_NO_PROBLEMS(driver);
  // Skips the two lines that loading left, the information line and the checksum fault, and looks
  // only at what the conversion added.
  QCOMPARE(Lines(form).mid(2), QStringList({"Text file created $T/prog.asm, conversion started",
                                            "Text file converted"}));
  QCOMPARE(Read("prog.asm"), QByteArray("LDA\r\n"));

  // The tape it came from is never replaced by its text.
  driver.AnswerFileDialog({T("$T/prog.ptp"), {}});
  driver.Run([&form] { form.MenuConvert->trigger(); });
  // The last message, since the first one seen was the question about the damaged data.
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
  // Called before the window is shown: the request waits for the activation that ShowActivated
  // brings about inside driver.Run below.
  if (!dropped) form.OpenAfterActivation(T("$T/prog.ptp"));
  ModalDriver driver;
  driver.AnswerMessageBox(ModalDriver::MessageAnswer::Yes);
  // No file dialog is involved here, but the question about the damaged tape still is. Showing,
  // dropping and waiting all run under the driver so that it can answer whenever the question
  // appears.
  driver.Run([&] {
    ShowActivated(form);
    if (dropped) {
      DropFile(form, T("$T/prog.ptp"));
    }
    // The information line once loaded, then the fault's.
    QVERIFY(QTest::qWaitFor([&] { return form.InfoMemo->toPlainText().contains("prog.ptp: line"); }, 10000));
  });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(),
           QStringList{"Tape file prog.ptp is damaged: line 1: checksum error\n\nLoad the damaged data?"});
  QCOMPARE(Lines(form),
           QStringList({"Tape file  prog.ptp [$2000-$2009], Size =10 is a Micro Ade text file",
                        "prog.ptp: line 1: checksum error"}));
}

// Declared here and not with the others above, but still ahead of the first table that uses them.
Q_DECLARE_METATYPE(std::vector<Played>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<double>)

void TapeWindowTest::recordings_data() {
  QTest::addColumn<std::vector<Played>>("played");
  QTest::addColumn<std::optional<double>>("cutShort");
  QTest::addColumn<std::optional<int>>("choice");  // the row chosen in the list, if one is shown
  QTest::addColumn<Answers>("answers");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<TapeKind>("kind");

  const Played microAde{CassetteRecord(0x01, 0x2000, kMicroAde)};
  const Played cwMoser{CassetteRecord(0x02, 0x0300, kCWMoser)};
  const QString microAdeLine = "Tape file  side-a.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file";
  const QString cwMoserLine = "Tape file = side-a.wav [ID 02 $0300-$0306], Size =7 is a CW Moser text file";
  // The header comes first, as in Seen::rows. The first record is therefore entry 1 here, but row
  // 0 when it is chosen.
  const QStringList twoRows{"ID | Start | Size | Kind | Checksum", "01 | $2000 | 10 | Micro Ade text | good",
                            "02 | $0300 | 7 | CW Moser text | good"};
  // No byte is in doubt, because the altered checksum digit is a readable one: the characters are
  // all clear and only the sum disagrees.
  const QString badChecksum = "Record ID 01 $2000-$2009 of side-a.wav failed its checksum.\n"
                              "No byte was read in doubt.\n\nLoad the damaged data?";
  const QString checksumFault = "side-a.wav: at 0:00.210: ID 01 $2000-$2009: checksum error";
  const auto no = ModalDriver::MessageAnswer::No;
  const auto yes = ModalDriver::MessageAnswer::Yes;

  QTest::newRow("one record loads at once")
      << std::vector<Played>{microAde} << std::optional<double>() << std::optional<int>() << Answers{}
      << QStringList{} << QStringList{} << QStringList{microAdeLine} << TapeKind::MicroAde;
  // Rows count from zero, so 1 picks the CW Moser record. The Micro Ade record beside it leaves no
  // line in the box.
  QTest::newRow("two records: the second chosen")
      << std::vector<Played>{microAde, cwMoser} << std::optional<double>() << std::optional<int>(1)
      << Answers{} << twoRows << QStringList{} << QStringList{cwMoserLine} << TapeKind::CWMoser;
  // The list is expected but the choice is empty, which presses Cancel. Nothing stays loaded, not
  // even the file opened before.
  QTest::newRow("two records: cancelled, nothing loaded")
      << std::vector<Played>{microAde, cwMoser} << std::optional<double>() << std::optional<int>()
      << Answers{} << twoRows << QStringList{} << QStringList{} << TapeKind::NotText;
  // Three records are on the tape but the list has two rows, because the third has the same ID,
  // address and bytes as the first.
  QTest::newRow("a copy saved twice is listed once")
      << std::vector<Played>{microAde, cwMoser, microAde} << std::optional<double>()
      << std::optional<int>(0) << Answers{} << twoRows << QStringList{} << QStringList{microAdeLine}
      << TapeKind::MicroAde;
  // The two copies count as one record, so neither a list nor a question appears. The damaged copy
  // is still mentioned in the box.
  QTest::newRow("a bad copy and a good one: the good one, no question")
      << std::vector<Played>{{microAde.record, true}, microAde} << std::optional<double>()
      << std::optional<int>() << Answers{} << QStringList{} << QStringList{}
      << QStringList{microAdeLine,
                     "side-a.wav: at 0:00.210: ID 01 $2000-$2009: damaged copy, another copy read well"}
      << TapeKind::MicroAde;
  QTest::newRow("bad checksum, No: nothing loaded")
      << std::vector<Played>{{microAde.record, true}} << std::optional<double>() << std::optional<int>()
      << Answers{no} << QStringList{} << QStringList{badChecksum} << QStringList{checksumFault}
      << TapeKind::NotText;
  QTest::newRow("bad checksum, Yes: loaded")
      << std::vector<Played>{{microAde.record, true}} << std::optional<double>() << std::optional<int>()
      << Answers{yes} << QStringList{} << QStringList{badChecksum}
      << QStringList{microAdeLine, checksumFault} << TapeKind::MicroAde;
  // The silence after it and its last ten characters (100 ms) are missing:
  // the EOTs, the checksum, "/" and three of its fourteen data digits.
  QTest::newRow("torn in the second record, No: nothing loaded")
      << std::vector<Played>{microAde, cwMoser} << std::optional<double>(0.3) << std::optional<int>(1)
      << Answers{no}
      << QStringList{"ID | Start | Size | Kind | Checksum", "01 | $2000 | 10 | Micro Ade text | good",
                     "02 | $0300 | 5 | CW Moser text | incomplete"}
      << QStringList{"Record ID 02 $0300-$0304 of side-a.wav is incomplete: the tape breaks off "
                     "inside it.\nNo byte was read in doubt.\n\nLoad the damaged data?"}
      << QStringList{"side-a.wav: at 0:02.880: ID 02 $0300-$0304: record incomplete"}
      << TapeKind::NotText;
  // Its ten bytes would run past $FFFF: left out, and the message says why.
  QTest::newRow("only a record past $FFFF")
      << std::vector<Played>{{CassetteRecord(0x01, 0xFFF8, kMicroAde)}} << std::optional<double>()
      << std::optional<int>() << Answers{} << QStringList{}
      << QStringList{"Tape file side-a.wav: ID 01 $FFF8 (10 bytes): record runs past $FFFF at 0:00.210"}
      << QStringList{"side-a.wav: at 0:00.210: ID 01 $FFF8 (10 bytes): record runs past $FFFF"}
      << TapeKind::NotText;
  // With no records, WriteRecording leaves just its closing 0.2 s of silence. The message is the
  // only trace; no line is added to the box.
  QTest::newRow("silence only")
      << std::vector<Played>{} << std::optional<double>() << std::optional<int>() << Answers{}
      << QStringList{} << QStringList{"Tape file side-a.wav: No KIM-1 record found"} << QStringList{}
      << TapeKind::NotText;
}

void TapeWindowTest::recordings() {
  QFETCH(std::vector<Played>, played);
  QFETCH(std::optional<double>, cutShort);
  QFETCH(std::optional<int>, choice);
  QFETCH(Answers, answers);
  QFETCH(QStringList, rows);
  QFETCH(QStringList, messages);
  QFETCH(QStringList, lines);
  QFETCH(TapeKind, kind);

  WriteRecording(T("$T/side-a.wav"), played, cutShort);
  Write("ma.bin", kMicroAde);
  TMainform form;
  // Far longer than any decoding here, so the progress dialog never comes up and the driver needs
  // no answer for it.
  form.RecordingProgressDelay = std::chrono::hours(1);
  ShowActivated(form);
  ModalDriver driver;
  Open(form, "ma.bin", driver);
  // The expected rows decide whether an answer is queued, not the choice: an empty choice is
  // itself an answer, Cancel, and the cancelled row needs it.
  if (!rows.isEmpty()) driver.AnswerRecordChoice(choice);
  for (const ModalDriver::MessageAnswer answer : answers) driver.AnswerMessageBox(answer);
  Open(form, "side-a.wav", driver);

  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(driver.seenMessageTexts(), messages);
  // Stays empty when no list was shown, which is what rows without a list expect. So this
  // comparison also catches a list that should not have appeared.
  QStringList seenRows;
  for (const ModalDriver::Seen& seen : driver.seen()) {
    if (!seen.isRecordChoice) continue;
    QCOMPARE(seen.objectName, QStringLiteral("RecordChoice"));
    QCOMPARE(seen.title, QStringLiteral("Vellmor"));
    QCOMPARE(seen.text, QStringLiteral("side-a.wav holds 2 records. Which one shall be loaded?"));
    seenRows = seen.rows;
  }
  QCOMPARE(seenRows, rows);
  QCOMPARE(Lines(form), QStringList{"Tape file  ma.bin, Size =10 is a Micro Ade text file"} + lines);
  QCOMPARE(form.State().LoadedKind(), kind);
  if (kind == TapeKind::NotText) QCOMPARE(form.State().BufferCount, 0);
  QVERIFY(!form.State().JuniorFileIsOpen);

  // Without a loaded record there is nothing to convert, so the rest applies only to rows that
  // loaded one.
  if (kind == TapeKind::NotText) return;
  // The record converts as a dump of its bytes would, and never onto its recording.
  driver.AnswerFileDialog({T("$T/side-a.asm"), {}});
  driver.Run([&form] { form.MenuConvert->trigger(); });
  driver.AnswerFileDialog({T("$T/side-a.wav"), {}});
  driver.Run([&form] { form.MenuConvert->trigger(); });
  VERIFY_NO_PROBLEMS(driver);
  // The same text for every row, because both sample records hold the one line LDA, each in its
  // own layout.
  QCOMPARE(Read("side-a.asm"), QByteArray("LDA\r\n"));
  QCOMPARE(driver.seenMessageTexts().last(),
           QStringLiteral("Error opening text file: Refusing to overwrite the tape file"));
}

void TapeWindowTest::damagedRecordNamesItsDoubts() {
  // The checksum recorded wrong as well, which no value of the doubtful byte
  // meets here: nothing is repaired and the window asks (a dropout alone is
  // now repaired by the checksum).
  WriteRecording(T("$T/worn.wav"), {{CassetteRecord(0x01, 0x2000, kMicroAde), true, true}}, {},
                 vellmor::tape::TapeSpeed::Normal);
  TMainform form;
  form.RecordingProgressDelay = std::chrono::hours(1);
  ShowActivated(form);
  ModalDriver driver;
  driver.AnswerMessageBox(ModalDriver::MessageAnswer::No);
  Open(form, "worn.wav", driver);
  VERIFY_NO_PROBLEMS(driver);
  // One message and no more: the question. Answering No brings up nothing further.
  QCOMPARE(driver.seenMessageTexts().size(), 1);
  const QString question = driver.seenMessageTexts().first();
  // The byte under the dropout, with its time: the record starts at 0.2 s and
  // its first data byte follows 107 characters of 59.6 ms.
  const QRegularExpression expected(
      "^Record ID 01 \\$2000-\\$2009 of worn\\.wav failed its checksum\\.\n"
      "Doubted bytes: \\$2000 at 0:06\\.5\\d\\d\n\nLoad the damaged data\\?$");
  QVERIFY2(expected.match(question).hasMatch(), qPrintable(question));
  // The record's fault stays in the box, as the command line reports it.
  const QStringList lines = Lines(form);
  QCOMPARE(lines.size(), 1);
  // Only the start is compared, since the last two digits of the time are left open here as in the
  // expression above. By the figures there, 0.2 s plus 107 times 59.6 ms is about 6.58 s.
  QVERIFY2(lines[0].startsWith("worn.wav: at 0:00.259: ID 01 $2000-$2009: checksum error; doubtful bytes $2000 at 0:06.5"),
           qPrintable(lines[0]));
  QCOMPARE(form.State().LoadedKind(), TapeKind::NotText);
}

void TapeWindowTest::repairedRecordSaysSo() {
  // A dropout in a data byte, the checksum recorded right: the checksum
  // repairs the byte, the record loads without a question, and a line says so.
  WriteRecording(T("$T/worn.wav"), {{CassetteRecord(0x01, 0x2000, kMicroAde), false, true}}, {},
                 vellmor::tape::TapeSpeed::Normal);
  TMainform form;
  form.RecordingProgressDelay = std::chrono::hours(1);
  ShowActivated(form);
  ModalDriver driver;
  Open(form, "worn.wav", driver);
  VERIFY_NO_PROBLEMS(driver);
  // No question was asked, although the dropout is the same as in the test before. Only the
  // checksum, recorded right this time, makes the difference.
  QCOMPARE(driver.seenMessageTexts().size(), 0);
  const QStringList lines = Lines(form);
  QCOMPARE(lines.size(), 2);
  // Both ends are anchored, so the line must name exactly one repaired byte and nothing after it.
  const QRegularExpression repaired(
      "^worn\\.wav: at 0:00\\.259: ID 01 \\$2000-\\$2009: checksum good after repairing 1 byte: "
      "\\$2000 at 0:06\\.5\\d\\d$");
  QCOMPARE(lines[0], QStringLiteral("Tape file  worn.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file"));
  QVERIFY2(repaired.match(lines[1]).hasMatch(), qPrintable(lines[1]));
}

void TapeWindowTest::progressAndCancel_data() {
  QTest::addColumn<bool>("cancel");
  QTest::newRow("Cancel: nothing loaded") << true;
  QTest::newRow("let run: the record loads") << false;
}

void TapeWindowTest::progressAndCancel() {
  QFETCH(bool, cancel);
  WriteRecording(T("$T/side-a.wav"), {{CassetteRecord(0x01, 0x2000, kMicroAde)}});
  Write("ma.bin", kMicroAde);
  TMainform form;
  // No delay, so the dialog comes up even for a recording this short. The held decoder then keeps
  // it there until it has been answered.
  form.RecordingProgressDelay = std::chrono::milliseconds(0);
  auto released = std::make_shared<std::atomic<bool>>(false);
  // Set before the recording is opened, since that is when the window calls it. ma.bin is no
  // recording and opens as usual.
  form.DecodeRecording = HeldDecoder(released);
  ShowActivated(form);
  ModalDriver driver;
  Open(form, "ma.bin", driver);
  // The window goes on handling events while the recording is read: the
  // driver answers the progress dialog from the window's own event loop.
  bool commandsWereOpen = true;
  // Runs when the driver has seen and answered the dialog, while the decoder is still held. The
  // flag starts as true, so the test also fails if this signal never comes.
  connect(&driver, &ModalDriver::progressSeen, this, [&] {
    commandsWereOpen = form.ManMenu->isEnabled() || form.acceptDrops();
    // Released only after the state of the window has been noted: once the decoder goes on, the
    // command could finish and enable the menu again.
    released->store(true);
  });
  driver.AnswerProgress(cancel ? ModalDriver::ProgressAnswer::Cancel : ModalDriver::ProgressAnswer::LetRun);
  Open(form, "side-a.wav", driver);

  VERIFY_NO_PROBLEMS(driver);
  // No second command may start while the first is still reading.
  QVERIFY(!commandsWereOpen);
  // Both are back once the command has ended, whether it was cancelled or ran through.
  QVERIFY(form.ManMenu->isEnabled() && form.acceptDrops());
  // The progress dialog is the last window seen, as neither a list nor a message follows a single
  // good record or a cancel.
  const ModalDriver::Seen& progress = driver.seen().last();
  QVERIFY(progress.isProgress);
  QCOMPARE(progress.objectName, QStringLiteral("RecordingProgress"));
  QCOMPARE(progress.title, QStringLiteral("Vellmor"));
  QCOMPARE(progress.text, QStringLiteral("Reading the recording side-a.wav"));
  QCOMPARE(progress.buttons, QStringList{"Cancel"});
  QCOMPARE(driver.seenMessageTexts(), QStringList());
  const QString loaded = "Tape file  side-a.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file";
  const QString before = "Tape file  ma.bin, Size =10 is a Micro Ade text file";
  // After a cancel the old line of ma.bin is still in the box, but the checks below find its data
  // gone: the buffer is empty and the kind is NotText.
  QCOMPARE(Lines(form), cancel ? QStringList{before} : QStringList({before, loaded}));
  QCOMPARE(form.State().LoadedKind(), cancel ? TapeKind::NotText : TapeKind::MicroAde);
  QCOMPARE(form.State().BufferCount, cancel ? 0 : 10);
  // The dialog may be deleted or merely hidden after use; either will do, so a null result is
  // tested first.
  QVERIFY(!form.findChild<QProgressDialog*>() || !form.findChild<QProgressDialog*>()->isVisible());
}

void TapeWindowTest::soundFileOrNot() {
  // A sound file with no sound in it, and text that only has a sound file's name.
  vellmor::tape::WavWriter::Create(QFile::encodeName(T("$T/empty.wav")).toStdString(), kTestRate).Close();
  // Nine bytes with the newline, which is the size reported below. The name alone doesn't make it
  // a recording: it opens as a plain file without a message.
  Write("notes.wav", "LDA #$00\n");
  TMainform form;
  ShowActivated(form);
  ModalDriver driver;
  Open(form, "empty.wav", driver);
  Open(form, "notes.wav", driver);
  VERIFY_NO_PROBLEMS(driver);
  // One message for two files: the empty recording gives a message and no line, the text file a
  // line and no message.
  QCOMPARE(driver.seenMessageTexts(), QStringList{"Tape file empty.wav: No sound in the file"});
  QCOMPARE(Lines(form), QStringList{"Tape file = notes.wav, Size =9 not a text file"});
}

void TapeWindowTest::recordingFromOutside_data() {
  QTest::addColumn<bool>("dropped");
  QTest::newRow("on the command line") << false;
  QTest::newRow("dropped on the window") << true;
}

void TapeWindowTest::recordingFromOutside() {
  QFETCH(bool, dropped);
  WriteRecording(T("$T/side-a.wav"), {{CassetteRecord(0x01, 0x2000, kMicroAde)},
                                      {CassetteRecord(0x02, 0x0300, kCWMoser)}});
  TMainform form;
  form.RecordingProgressDelay = std::chrono::hours(1);
  if (!dropped) form.OpenAfterActivation(T("$T/side-a.wav"));
  ModalDriver driver;
  // Two records are on the tape, so the list comes up on this way in as well. Row 0 is the record
  // with ID 01.
  driver.AnswerRecordChoice(0);
  driver.Run([&] {
    ShowActivated(form);
    if (dropped) {
      DropFile(form, T("$T/side-a.wav"));
    }
    // The box is empty until the record has loaded, so any text in it ends the wait. The driver
    // must stay on duty until then, or nobody would answer the list.
    QVERIFY(QTest::qWaitFor([&] { return !form.InfoMemo->toPlainText().isEmpty(); }, 10000));
  });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(Lines(form),
           QStringList{"Tape file  side-a.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file"});
}

using KeyAnswers = QList<QList<QKeyCombination>>;
Q_DECLARE_METATYPE(KeyAnswers)

void TapeWindowTest::recordChoiceNeedsARow_data() {
  QTest::addColumn<KeyAnswers>("keys");       // pressed in the list, one answer each
  QTest::addColumn<std::optional<int>>("row");  // then chosen with the mouse, if given
  QTest::addColumn<QString>("line");
  // Ctrl+Space takes the selection off the current row, and Return must then leave the list open,
  // because no row is selected.
  const QList<QKeyCombination> deselectAndReturn{Qt::CTRL | Qt::Key_Space, Qt::Key_Return};
  const QString microAdeLine = "Tape file  side-a.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file";
  QTest::newRow("Return on a deselected row, then a row chosen")
      << KeyAnswers{deselectAndReturn} << std::optional<int>(1)
      << "Tape file = side-a.wav [ID 02 $0300-$0306], Size =7 is a CW Moser text file";
  // The row stays current while deselected, so Space selects it again and the second Return loads
  // it.
  QTest::newRow("Return on a deselected row, then Space and Return")
      << KeyAnswers{deselectAndReturn, {Qt::Key_Space, Qt::Key_Return}} << std::optional<int>()
      << microAdeLine;
  // The first row is already selected when the list appears, so Return alone is enough.
  QTest::newRow("Return on the first row as shown") << KeyAnswers{{Qt::Key_Return}} << std::optional<int>()
                                                    << microAdeLine;
}

void TapeWindowTest::recordChoiceNeedsARow() {
  QFETCH(KeyAnswers, keys);
  QFETCH(std::optional<int>, row);
  QFETCH(QString, line);
  WriteRecording(T("$T/side-a.wav"), {{CassetteRecord(0x01, 0x2000, kMicroAde)},
                                      {CassetteRecord(0x02, 0x0300, kCWMoser)}});
  TMainform form;
  form.RecordingProgressDelay = std::chrono::hours(1);
  ShowActivated(form);
  ModalDriver driver;
  // The driver uses its answers in the order they were queued: first the keys, which may leave the
  // list open, then the row.
  for (const QList<QKeyCombination>& answer : keys) driver.AnswerRecordChoiceWithKeys(answer);
  if (row) driver.AnswerRecordChoice(row);
  Open(form, "side-a.wav", driver);
  // The list stays until a row is chosen: one look at it for every answer.
  VERIFY_NO_PROBLEMS(driver);
  int lists = 0;
  for (const ModalDriver::Seen& seen : driver.seen()) lists += seen.isRecordChoice ? 1 : 0;
  // The driver notes the list once for every answer it gives. A list that closed too early would
  // leave answers over and make this count too small.
  QCOMPARE(lists, keys.size() + (row ? 1 : 0));
  QCOMPARE(driver.seenMessageTexts(), QStringList());
  QCOMPARE(Lines(form), QStringList{line});
}

void TapeWindowTest::noDropWhileBusy_data() {
  QTest::addColumn<bool>("modal");
  QTest::newRow("a message box is up") << true;
  QTest::newRow("a recording is being read") << false;
}

// A drag the window accepted while idle is dropped once a command or a modal
// window has come up: the drop is refused, nothing opens on top of it.
void TapeWindowTest::noDropWhileBusy() {
  QFETCH(bool, modal);
  Write("ma.bin", kMicroAde);
  WriteRecording(T("$T/side-a.wav"), {{CassetteRecord(0x02, 0x0300, kCWMoser)}});
  TMainform form;
  form.RecordingProgressDelay = std::chrono::hours(1);
  auto released = std::make_shared<std::atomic<bool>>(false);
  // Needed only for the row that reads a recording, where it keeps the window busy until the drop
  // has been tried. The other row never starts a decoding.
  form.DecodeRecording = HeldDecoder(released);
  ShowActivated(form);

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(T("$T/ma.bin"))});
  const QPoint where = form.InfoMemo->mapTo(&form, form.InfoMemo->rect().center());
  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.windowHandle(), &enter);
  QDragMoveEvent move(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.windowHandle(), &move);
  // The drag must be accepted while the window is idle. Otherwise the later refusal would prove
  // nothing about being busy.
  QVERIFY(move.isAccepted());

  bool dropped = false;
  bool dropAccepted = false;
  // Both commands block until they end, so the drop has to come from a timer that fires in the
  // event loop running inside them.
  QTimer whenBusy;
  whenBusy.setInterval(5);
  connect(&whenBusy, &QTimer::timeout, this, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // For the message box, busy means that the box is the active modal window. For the recording
    // it means that the menu is disabled, as no modal window is up then.
    const bool busy = modal ? box != nullptr : !form.ManMenu->isEnabled();
    if (dropped || !busy) return;
    // Set before the drop is sent: handling events below can fire this timer again, and a second
    // drop must not follow.
    dropped = true;
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.windowHandle(), &drop);
    dropAccepted = drop.isAccepted();
    // An open queued by the drop would run here, inside the busy command.
    QCoreApplication::processEvents();
    // Closing the box lets the About command return. Without this click the trigger below would
    // never come back.
    if (box) QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    // Lets the held decoder finish, now that the drop has been tried.
    released->store(true);
  });
  whenBusy.start();
  if (modal) {
    form.MenuAbout->trigger();
  } else {
    ModalDriver driver;
    Open(form, "side-a.wav", driver);
    VERIFY_NO_PROBLEMS(driver);
  }
  whenBusy.stop();
  // Gives an open that the drop might have queued a last chance to run, so that the checks below
  // would see it.
  QCoreApplication::processEvents();

  QVERIFY(dropped);
  // With the box up nothing is ever opened, so the memo stays empty. In the other row only the
  // recording has left a line, and none comes from ma.bin.
  const QStringList read =
      modal ? QStringList{} : QStringList{"Tape file = side-a.wav [ID 02 $0300-$0306], Size =7 is a CW Moser text file"};
  QCOMPARE(Lines(form), read);
  QCOMPARE(form.State().LoadedKind(), modal ? TapeKind::NotText : TapeKind::CWMoser);
  QVERIFY(!dropAccepted);
}

void TapeWindowTest::twoProgramsWithOneId_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("the first save") << 0 << QByteArray("LDA\r\n");
  QTest::newRow("the second save") << 1 << QByteArray("LDX\r\n");
}

// Two saves of one program, changed in between: the same ID, address and
// length, both read well, but their bytes differ. They are two records, not
// two copies of one: the user chooses, and neither is lost.
void TapeWindowTest::twoProgramsWithOneId() {
  QFETCH(int, row);
  QFETCH(QByteArray, text);
  // Differs from kMicroAde in a single byte, the sixth: 58 in place of 41. Everything the list
  // shows of the two records is the same.
  const QByteArray changed = QByteArray::fromHex("0d000a4c44580d001440");  // one line "LDX"
  WriteRecording(T("$T/side-a.wav"), {{CassetteRecord(0x01, 0x2000, kMicroAde)},
                                      {CassetteRecord(0x01, 0x2000, changed)}});
  TMainform form;
  form.RecordingProgressDelay = std::chrono::hours(1);
  ShowActivated(form);
  ModalDriver driver;
  driver.AnswerRecordChoice(row);
  Open(form, "side-a.wav", driver);
  VERIFY_NO_PROBLEMS(driver);
  QStringList rows;
  for (const ModalDriver::Seen& seen : driver.seen())
    if (seen.isRecordChoice) rows = seen.rows;
  const QString good = "01 | $2000 | 10 | Micro Ade text | good";
  // Both rows read alike, so only their position tells the saves apart.
  QCOMPARE(rows, QStringList({"ID | Start | Size | Kind | Checksum", good, good}));
  // These lines are the same whichever row was chosen, so they can't show which save was loaded.
  // The converted text at the end does that.
  QCOMPARE(Lines(form),
           QStringList({"Tape file  side-a.wav [ID 01 $2000-$2009], Size =10 is a Micro Ade text file",
                        "side-a.wav: at 0:01.730: ID 01 $2000-$2009: another record with this ID, "
                        "address and length holds other data; both kept"}));

  driver.AnswerFileDialog({T("$T/side-a.asm"), {}});
  driver.Run([&form] { form.MenuConvert->trigger(); });
  VERIFY_NO_PROBLEMS(driver);
  QCOMPARE(Read("side-a.asm"), text);
}

void TapeWindowTest::accountAsTheConverterTellsIt_data() {
  QTest::addColumn<std::vector<Played>>("played");
  QTest::addColumn<std::optional<int>>("choice");
  QTest::addColumn<Answers>("answers");
  const Played microAde{CassetteRecord(0x01, 0x2000, kMicroAde)};
  // The record past $FFFF can't be loaded, which leaves a single candidate: no list appears and no
  // choice is given.
  QTest::newRow("a good record and one past $FFFF")
      << std::vector<Played>{microAde, {CassetteRecord(0x02, 0xFFF8, kMicroAde)}} << std::optional<int>()
      << Answers{};
  QTest::newRow("a damaged copy beside a good one")
      << std::vector<Played>{{microAde.record, true}, microAde} << std::optional<int>() << Answers{};
  // Three records can be loaded, so the list appears. Row 0 is good, and the damaged third record
  // is reported without a question because it is not the one chosen.
  QTest::newRow("two programs alike, a damaged record and a good one")
      << std::vector<Played>{microAde,
                             {CassetteRecord(0x01, 0x2000, QByteArray::fromHex("0d000a4c44580d001440"))},
                             {CassetteRecord(0x03, 0x0300, kCWMoser), true}}
      << std::optional<int>(0) << Answers{};
  QTest::newRow("a damaged record, not loaded")
      << std::vector<Played>{{microAde.record, true}} << std::optional<int>()
      << Answers{ModalDriver::MessageAnswer::No};
}

// Whatever the window loads, its box holds every fault and note that
// vellmor-convert prints for the same recording, in the same words.
void TapeWindowTest::accountAsTheConverterTellsIt() {
  QFETCH(std::vector<Played>, played);
  QFETCH(std::optional<int>, choice);
  QFETCH(Answers, answers);
  WriteRecording(T("$T/side-a.wav"), played);
  TMainform form;
  form.RecordingProgressDelay = std::chrono::hours(1);
  ShowActivated(form);
  ModalDriver driver;
  // A choice is queued only for the row that shows the list; an unused answer would count as a
  // problem.
  if (choice) driver.AnswerRecordChoice(choice);
  for (const ModalDriver::MessageAnswer answer : answers) driver.AnswerMessageBox(answer);
  Open(form, "side-a.wav", driver);
  VERIFY_NO_PROBLEMS(driver);

  QProcess converter;
  // Run inside the directory and given the bare name, the converter starts its messages with
  // side-a.wav, just as the window does.
  converter.setWorkingDirectory(dir_->path());
  converter.start(QStringLiteral(VELLMOR_CONVERT_PATH), {QStringLiteral("-i"), QStringLiteral("side-a.wav")});
  QVERIFY(converter.waitForFinished(60000));
  // A fault or note names its place; the closing reason and the
  // information lines do not.
  const QRegularExpression placed(QStringLiteral("^side-a\\.wav: (at |line )"));
  QStringList told;
  for (QString line : QString::fromLocal8Bit(converter.readAllStandardError()).split(u'\n')) {
    // The converter puts its own name before some lines. It is removed first, so that the pattern
    // can match from the start of the line.
    line.remove(QRegularExpression(QStringLiteral("^vellmor-convert: ")));
    if (placed.match(line).hasMatch()) told << line;
  }
  // Two empty lists would also be equal. This makes sure that the converter did report something
  // to compare with.
  QVERIFY(!told.isEmpty());
  // The order counts as well as the wording: the window must list the faults and notes in the
  // sequence the converter prints them.
  QCOMPARE(Lines(form).filter(placed), told);
}

// Makes the QApplication these windows need and runs the slots. The moc file is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TapeWindowTest)
#include "tape_window_test.moc"
