// SPDX-License-Identifier: MIT
// One window, 10,000 opens and conversions: what it holds after 1,000 it
// still holds after 10,000, no more open files and no more memory.

#include <malloc.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "answering_file_dialog.h"
#include "mainform.h"
#include "modal_driver.h"
#include "window_fixture.h"

namespace {

constexpr int kRuns = 10000;
constexpr int kEarlySample = 1000;
// Allocator pages first touched late and Qt's caches settling (about 250 KiB
// here between run 1,000 and run 3,000, flat after that): far below what one
// buffer, dialog or line kept per run would add up to over 9,000 runs
// (64 KiB each for a buffer, over 100 bytes even for a file name).
constexpr long kResidentSlackKiB = 1024;

// AddressSanitizer's allocator takes some 5,000 runs to settle and drifts on
// slowly after that, with or without a leak of ours; there, leaks are its own
// LeakSanitizer's business, and resident memory is compared in normal builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryComparable = false;
#else
constexpr bool kResidentMemoryComparable = true;
#endif

const QByteArray kMicroAde = QByteArray::fromHex("0d000a4c44410d001440");  // one line "LDA"
const QByteArray kCWMoser = QByteArray::fromHex("10004c44c12000");         // one line "LDA"

struct Sample {
  int openDescriptors = 0;
  long residentKiB = 0;
};

Sample TakeSample() {
  // Freed memory the allocator still holds would read as in use.
  ::malloc_trim(0);
  Sample sample;
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  sample.openDescriptors = static_cast<int>(
      descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:"))
        sample.residentKiB = line.mid(6).trimmed().split(' ').first().toLong();
    }
  }
  return sample;
}

}  // namespace

class WindowEnduranceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void tenThousandOpensAndConversions();

 private:
  PrivateHome home_;
};

void WindowEnduranceTest::initTestCase() {
  QVERIFY(home_.Enter());
}

void WindowEnduranceTest::tenThousandOpensAndConversions() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  for (const auto& [name, bytes] :
       {std::pair{"ma.bin", kMicroAde}, std::pair{"cw.bin", kCWMoser}}) {
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
  }

  TMainform form;
  ShowActivated(form);
  // Shown for real, the two dialogs take about 6 ms a run here: 10,000 runs
  // would take over a minute. Answered in place, everything after the
  // dialog (the path it returns, the files, the box) is what a person gets.
  AnsweringFileDialog openDialog(*form.OpenDialog(), &form);
  AnsweringFileDialog saveDialog(*form.SaveDialog(), &form);
  form.OpenJuniorFile = &openDialog;
  form.SavetoASMfile = &saveDialog;
  saveDialog.setAnswer(dir.filePath("out.asm"));
  ModalDriver driver;  // nothing may ask anything; it would close what does

  Sample early;
  QElapsedTimer clock;
  clock.start();
  for (int run = 1; run <= kRuns; ++run) {
    const QString dump = run % 2 == 0 ? "ma.bin" : "cw.bin";
    openDialog.setAnswer(dir.filePath(dump));
    driver.Run([&] { form.MenuOpenFile->trigger(); });
    driver.Run([&] { form.MenuConvert->trigger(); });
    if (run % kEarlySample == 0) {
      // Three lines a run are what the box is for, and it keeps them: 30,000
      // lines would be memory the user asked for. The user may clear it.
      const QStringList lines = form.InfoMemo->toPlainText().split(u'\n');
      QCOMPARE(lines.size(), 3 * kEarlySample);
      QCOMPARE(lines.last(), QStringLiteral("Text file converted"));
      form.InfoMemo->clear();
      QCoreApplication::processEvents();
      if (run == kEarlySample) early = TakeSample();
    }
  }
  const Sample late = TakeSample();
  const qint64 elapsed = clock.elapsed();

  QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
  QVERIFY(!form.State().JuniorFileIsOpen && !form.State().AsmFileIsOpen);
  QFile out(dir.filePath("out.asm"));
  QVERIFY(out.open(QIODevice::ReadOnly));
  QCOMPARE(out.readAll(), QByteArray("LDA\r\n"));
  qInfo("%d runs in %lld ms; open descriptors %d and %d, resident %ld KiB and %ld KiB "
        "after %d and %d runs",
        kRuns, elapsed, early.openDescriptors, late.openDescriptors, early.residentKiB,
        late.residentKiB, kEarlySample, kRuns);
  QCOMPARE(late.openDescriptors, early.openDescriptors);
  if (kResidentMemoryComparable) {
    QVERIFY2(late.residentKiB - early.residentKiB <= kResidentSlackKiB,
             qPrintable(QStringLiteral("resident memory grew by %1 KiB")
                            .arg(late.residentKiB - early.residentKiB)));
  }
  form.OpenJuniorFile = nullptr;
  form.SavetoASMfile = nullptr;
}

QTEST_MAIN(WindowEnduranceTest)
#include "window_endurance_test.moc"
