// SPDX-License-Identifier: MIT
#include "record_choice_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "message_boxes.h"
#include "tape_messages.h"

namespace vellmor::window {

// Shows one row per record, in the vector's order, so that a row number is also the record's
// index. Ok and activating a row both end in accept(), which closes the dialog only while
// chosenRecord() finds a selected row. The caller reads the answer from chosenRecord() afterwards;
// the records themselves are not kept.
RecordChoiceDialog::RecordChoiceDialog(const std::vector<tape::Record>& records,
                                       const QString& shownName, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("RecordChoice"));
  setWindowTitle(kApplicationTitle);
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel(
      QStringLiteral("%1 holds %2 records. Which one shall be loaded?").arg(shownName).arg(records.size()),
      this);
  question->setObjectName(QStringLiteral("RecordQuestion"));
  question->setTextFormat(Qt::PlainText);
  layout->addWidget(question);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("RecordList"));
  list_->setHeaderLabels(RecordColumnTitles());
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAllColumnsShowFocus(true);
  for (const tape::Record& record : records) {
    auto* item = new QTreeWidgetItem(list_, RecordColumns(record));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // The first row starts out selected, so that Ok works without a click.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  layout->addWidget(list_);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // accept() is virtual: naming QDialog::accept here still runs this class's override and its
  // check.
  connect(list_, &QTreeWidget::itemActivated, this, &QDialog::accept);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(chosenRecord() >= 0);
  });
  resize(520, 260);
}

void RecordChoiceDialog::accept() {
  if (chosenRecord() < 0) return;
  QDialog::accept();
}

int RecordChoiceDialog::chosenRecord() const {
  // Goes by the selection, not the current item: a row deselected with Ctrl+Space stays current
  // but must not count as chosen.
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

}  // namespace vellmor::window
