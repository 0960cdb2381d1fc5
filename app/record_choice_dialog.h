// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include <QDialog>
#include <QString>

#include "record.h"

class QDialogButtonBox;
class QTreeWidget;

namespace vellmor::window {

// Lists the records of a recording (ID, start address, size, kind,
// checksum) and lets the user choose the one to load.
class RecordChoiceDialog : public QDialog {
  Q_OBJECT

 public:
  RecordChoiceDialog(const std::vector<tape::Record>& records, const QString& shownName,
                     QWidget* parent);

  // The row chosen, an index into the records; -1 when none is.
  [[nodiscard]] int chosenRecord() const;

  // Closes as accepted only with a row chosen: Return on a row the user
  // has just deselected (Ctrl+Space) would otherwise load nothing, silently.
  void accept() override;

 private:
  QTreeWidget* list_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace vellmor::window
