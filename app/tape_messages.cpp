#include "tape_messages.h"

#include "memory_image.h"
#include "tape_file.h"

namespace vellmor::window {
namespace {

QString FaultText(const tape::Fault& fault) {
  return QString::fromStdString(fault.where + ": " + fault.what);
}

// " (and 2 more faults)" when the first is not the only one.
QString MoreFaults(std::size_t count) {
  if (count <= 1) return {};
  const std::size_t more = count - 1;
  return QStringLiteral(" (and %1 more %2)").arg(more).arg(more == 1 ? "fault" : "faults");
}

}  // namespace

QString TooLargeMessage(const QString& name, std::size_t limit) {
  return QStringLiteral("Tape file %1 is larger than %2 bytes").arg(name).arg(limit);
}

QString PaperTapeFaultQuestion(const QString& name, const std::vector<tape::Fault>& faults) {
  const QString first = faults.empty() ? QStringLiteral("fault") : FaultText(faults.front());
  return QStringLiteral("Tape file %1 is damaged: %2%3\n\nLoad the damaged data?")
      .arg(name, first, MoreFaults(faults.size()));
}

QString NothingReadMessage(const QString& name, const std::vector<tape::Fault>& faults) {
  QString text = QStringLiteral("Tape file %1: %2").arg(name, QString::fromUtf8(tape::kNoRecordRead));
  if (!faults.empty()) text += QStringLiteral(" (%1)").arg(FaultText(faults.front()));
  return text;
}

QString GapLine(const tape::Gap& gap) {
  return QStringLiteral("Gap %1 never loaded, read as $00")
      .arg(QString::fromStdString(tape::RangeText(gap.first, gap.last)));
}

}  // namespace vellmor::window
