// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A titled group of radio buttons with one selected index: -1 (nothing selected) or the position
// of the checked item. The index is the group's state; a click on a button, a key that moves the
// check, and SetItemIndex from code all go through it, and itemIndexChanged is emitted once for
// each real change and never when the index stays the same. Handlers bound to that signal run
// exactly as for a user click, also when the window sets the index from stored settings.
//
// Items are laid out column by column in a grid: with n items and c columns each column holds
// ceil(n / c) items, filled top to bottom, left column first.
#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace tessimar::app {

class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit RadioGroup(QWidget* parent = nullptr);
  RadioGroup(const QString& title, QWidget* parent = nullptr);
  ~RadioGroup() override;

  // Replaces every item by `items`, in display order. The selected index is kept, or pulled
  // down to the new last item (or -1 when there are no items); the buttons follow it and
  // itemIndexChanged is not emitted. The old buttons are deleted at once, so this must not be
  // called from inside this group's own itemIndexChanged handler.
  void SetItems(const QStringList& items);
  QStringList Items() const;
  int Count() const;

  // The item's text, or an empty text for an index outside 0..Count()-1.
  QString ItemText(int index) const;

  int ItemIndex() const { return itemIndex_; }
  // Clamps `index` to -1..Count()-1, checks that item (or none) and emits itemIndexChanged when
  // the result differs from the present index.
  void SetItemIndex(int index);

  // Number of columns, at least 1 (RadioGroupWaveform has 2). Lays the items out again.
  void SetColumns(int columns);
  int Columns() const { return columns_; }

  // The button of an item, or nullptr outside 0..Count()-1 (tests click it; the group keeps it).
  QRadioButton* Button(int index) const;

  // Set aside (something else plays in place of the group's choice): no button shows checked,
  // the index stays as it was (and is what the settings keep). A click on any button, the kept
  // one too, ends it: a new item is announced by itemIndexChanged, the kept one by chosenAgain.
  // SetItemIndex and SetItems end it as well.
  void SetAside(bool aside);
  bool aside() const { return aside_; }

 signals:
  // The selected index has really changed, by the user or by SetItemIndex; `index` is the new
  // ItemIndex() (-1 when the selection was cleared from code).
  void itemIndexChanged(int index);
  // While set aside, the user clicked the item already selected.
  void chosenAgain(int index);

 private:
  void OnButtonToggled(int id, bool checked);
  void CheckButtonOf(int index);  // checks item `index`, or clears every button for -1
  void LayOut();

  QButtonGroup* buttons_ = nullptr;  // owned through this widget
  QGridLayout* grid_ = nullptr;
  QList<QRadioButton*> items_;
  int itemIndex_ = -1;
  int columns_ = 1;
  bool updating_ = false;  // true while the buttons are set from code
  bool aside_ = false;
};

}  // namespace tessimar::app
