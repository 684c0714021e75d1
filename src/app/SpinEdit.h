// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole-number spin edit whose value is read from its text: the integer the text holds (leading
// blanks allowed), or the minimum when the text is not an integer. Typing is limited to numbers
// the bounds can take; leaving the field corrects a number below the minimum to the nearest bound.
#include <QSpinBox>

namespace tessimar::app {

class SpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit SpinEdit(QWidget* parent = nullptr);

  // The value as the text stands now, before any correction on leaving the field.
  int TextValue() const;
};

}  // namespace tessimar::app
