// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SpinEdit.h"

namespace tessimar::app {

// Out-of-range text is corrected to the nearest bound, while TextValue parses the text itself and
// does not clamp it.
SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int SpinEdit::TextValue() const {
  bool ok = false;
  const int value = cleanText().trimmed().toInt(&ok, 10);
  return ok ? value : minimum();
}

}  // namespace tessimar::app
