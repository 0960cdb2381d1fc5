// SPDX-License-Identifier: MIT
#include "tape_messages.h"

#include "hex_text.h"
#include "memory_image.h"
#include "recording_time.h"
#include "tape_text.h"
#include "tape_account.h"
#include "tape_file.h"
#include "tape_words.h"

namespace vellmor::window {
namespace {

// Same form as the live losses in the recording dialog: the place, then what happened.
QString FaultText(const tape::Fault& fault) {
  return QString::fromStdString(fault.where + ": " + fault.what);
}

// " (and 2 more faults)" when the first is not the only one.
QString MoreFaults(std::size_t count) {
  // Returning early also keeps the subtraction below from wrapping round at zero. A count of 2
  // gives " (and 1 more fault)", and 3 gives " (and 2 more faults)".
  if (count <= 1) return {};
  const std::size_t more = count - 1;
  return QStringLiteral(" (and %1 more %2)").arg(more).arg(more == 1 ? "fault" : "faults");
}

// How many doubted bytes a question names; the rest are counted.
constexpr std::size_t kDoubtsNamed = 8;

// Records are named as the command line names them.
QString ShownRecordName(const tape::Record& record) {
  return QString::fromStdString(tape::RecordName(record));
}

QString DoubtsSentence(const tape::Record& record) {
  if (record.doubts.empty()) return QStringLiteral("No byte was read in doubt.");
  // The bytes are named in the command line's words; only the count of the
  // rest is the window's own.
  tape::Record named = record;
  // The copy is shortened, not the record, whose full count is needed below. With 11 doubted
  // bytes, 8 are named and the text ends in " (and 3 more)"; with exactly 8 nothing is added.
  if (named.doubts.size() > kDoubtsNamed) named.doubts.resize(kDoubtsNamed);
  QString text = QStringLiteral("Doubted bytes: ") + QString::fromStdString(tape::DoubtsText(named, kDoubtsNamed));
  if (record.doubts.size() > kDoubtsNamed) {
    text += QStringLiteral(" (and %1 more)").arg(record.doubts.size() - kDoubtsNamed);
  }
  return text;
}

}  // namespace

// Must keep the order and number of the cells in RecordColumns(), as the two are matched by
// position.
QStringList RecordColumnTitles() {
  return {QStringLiteral("ID"), QStringLiteral("Start"), QStringLiteral("Size"), QStringLiteral("Kind"),
          QStringLiteral("Checksum")};
}

QStringList RecordColumns(const tape::Record& record) {
  const TapeKind kind = DetectTapeKind(record.data.data(), record.data.size());
  QString checksum = record.checksumGood ? QStringLiteral("good") : QStringLiteral("bad");
  // Overrides the checksum's own result: a record that breaks off shows as incomplete whatever
  // checksumGood says.
  if (!record.complete) checksum = QStringLiteral("incomplete");
  return {QString::fromStdString(tape::HexByte(record.id)), QString::fromStdString(tape::AddressText(record.address)),
          QString::number(record.data.size()), QString::fromStdString(TapeKindText(kind)), checksum};
}

QString DamagedRecordQuestion(const QString& name, const tape::Record& record) {
  // Meant for a damaged record: a complete one is said to have failed its checksum without
  // checksumGood being looked at, so the caller decides first whether to ask.
  const QString what = record.complete ? QStringLiteral("failed its checksum")
                                       : QStringLiteral("is incomplete: the tape breaks off inside it");
  // The four texts are put in by one call, which replaces the markers in a single pass. A file
  // name that itself contains "%3" is therefore left as it is; chained calls would fill it in.
  return QStringLiteral("Record %1 of %2 %3.\n%4\n\nLoad the damaged data?")
      .arg(ShownRecordName(record), name, what, DoubtsSentence(record));
}

QString NoRecordFoundMessage(const QString& name) {
  return QStringLiteral("Tape file %1: No KIM-1 record found").arg(name);
}

QString RecordingFailureMessage(const QString& name, const QString& reason) {
  return QStringLiteral("Tape file %1: %2").arg(name, reason);
}

QString TooLargeMessage(const QString& name, std::size_t limit) {
  return QStringLiteral("Tape file %1 is larger than %2 bytes").arg(name).arg(limit);
}

QString PaperTapeFaultQuestion(const QString& name, const std::vector<tape::Fault>& faults) {
  // The first fault stands for the rest, which MoreFaults() counts. An empty list still gives a
  // readable sentence, with the bare word "fault".
  const QString first = faults.empty() ? QStringLiteral("fault") : FaultText(faults.front());
  return QStringLiteral("Tape file %1 is damaged: %2%3\n\nLoad the damaged data?")
      .arg(name, first, MoreFaults(faults.size()));
}

QString NothingReadMessage(const QString& name, const std::vector<tape::Fault>& faults) {
  QString text = QStringLiteral("Tape file %1: %2").arg(name, QString::fromUtf8(tape::kNoRecordRead));
  // The first fault is given as the likely reason; without faults the sentence stands alone.
  if (!faults.empty()) text += QStringLiteral(" (%1)").arg(FaultText(faults.front()));
  return text;
}

// Used both for a whole capture and for a single record that fits no memory, so the two are worded
// alike.
QStringList AccountLines(const tape::Tape& tape, const QString& shownName) {
  tape::AccountVoice voice;
  // The account is written in the local 8-bit encoding, so the name goes in that way and the lines
  // are converted back from it. Changing one side alone would garble names outside ASCII.
  voice.fileName = shownName.toLocal8Bit().toStdString();
  QStringList lines;
  tape::WriteAccount(tape, voice,
                     [&lines](const std::string& line) { lines << QString::fromLocal8Bit(line.c_str()); });
  return lines;
}

QString GapLine(const tape::Gap& gap) {
  // The range comes from RangeText(), given the gap's first and last address.
  return QStringLiteral("Gap %1 never loaded, read as $00")
      .arg(QString::fromStdString(tape::RangeText(gap.first, gap.last)));
}

}  // namespace vellmor::window
