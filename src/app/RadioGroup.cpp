// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

namespace tessimar::app {

RadioGroup::RadioGroup(QWidget* parent) : RadioGroup(QString(), parent) {}

RadioGroup::RadioGroup(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this)), grid_(new QGridLayout(this)) {
  buttons_->setExclusive(true);
  grid_->setContentsMargins(6, 2, 6, 2);
  grid_->setHorizontalSpacing(6);
  grid_->setVerticalSpacing(0);
  connect(buttons_, &QButtonGroup::idToggled, this, &RadioGroup::OnButtonToggled);
}

RadioGroup::~RadioGroup() = default;

void RadioGroup::SetItems(const QStringList& items) {
  updating_ = true;
  for (QRadioButton* b : items_) {
    buttons_->removeButton(b);
    grid_->removeWidget(b);
    delete b;
  }
  items_.clear();
  for (qsizetype i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    // The button group decides exclusivity; Qt's per-parent auto-exclusivity would refuse to
    // clear the last checked button when the index goes to -1.
    b->setAutoExclusive(false);
    buttons_->addButton(b, static_cast<int>(i));
    items_.append(b);
  }
  itemIndex_ = std::min(itemIndex_, Count() - 1);
  aside_ = false;
  CheckButtonOf(itemIndex_);
  LayOut();
  updating_ = false;
}

QStringList RadioGroup::Items() const {
  QStringList texts;
  texts.reserve(items_.size());
  for (const QRadioButton* b : items_) texts.append(b->text());
  return texts;
}

int RadioGroup::Count() const { return static_cast<int>(items_.size()); }

QString RadioGroup::ItemText(int index) const {
  if (index < 0 || index >= Count()) return QString();
  return items_[index]->text();
}

QRadioButton* RadioGroup::Button(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[index];
}

void RadioGroup::SetItemIndex(int index) {
  index = std::clamp(index, -1, Count() - 1);
  if (aside_) {
    aside_ = false;
    updating_ = true;
    CheckButtonOf(itemIndex_);
    updating_ = false;
  }
  if (index == itemIndex_) return;
  itemIndex_ = index;
  updating_ = true;
  CheckButtonOf(index);
  updating_ = false;
  emit itemIndexChanged(itemIndex_);
}

void RadioGroup::SetColumns(int columns) {
  columns_ = std::max(1, columns);
  LayOut();
}

void RadioGroup::SetAside(bool aside) {
  if (aside == aside_) return;
  aside_ = aside;
  updating_ = true;
  CheckButtonOf(aside ? -1 : itemIndex_);
  updating_ = false;
}

void RadioGroup::OnButtonToggled(int id, bool checked) {
  // Only a button becoming checked selects; the one losing its check reports nothing. Changes
  // made from code are announced by SetItemIndex itself, once.
  if (updating_ || !checked) return;
  if (aside_) {
    aside_ = false;
    if (id == itemIndex_) {
      emit chosenAgain(itemIndex_);
      return;
    }
  }
  if (id == itemIndex_) return;
  itemIndex_ = id;
  emit itemIndexChanged(itemIndex_);
}

void RadioGroup::CheckButtonOf(int index) {
  if (index >= 0) {
    items_[index]->setChecked(true);
    return;
  }
  // An exclusive QButtonGroup keeps one button checked; clearing needs it off for a moment.
  buttons_->setExclusive(false);
  for (QRadioButton* b : items_) b->setChecked(false);
  buttons_->setExclusive(true);
}

void RadioGroup::LayOut() {
  for (QRadioButton* b : items_) grid_->removeWidget(b);
  for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
  for (int r = 0; r < grid_->rowCount(); ++r) grid_->setRowStretch(r, 0);
  const int n = Count();
  if (n == 0) return;
  // Equal stretch spreads the items evenly over the group's height and width, whatever size
  // the window gives the group.
  const int perColumn = (n + columns_ - 1) / columns_;
  for (int i = 0; i < n; ++i) grid_->addWidget(items_[i], i % perColumn, i / perColumn);
  for (int c = 0; c < columns_; ++c) grid_->setColumnStretch(c, 1);
  for (int r = 0; r < perColumn; ++r) grid_->setRowStretch(r, 1);
}

}  // namespace tessimar::app
