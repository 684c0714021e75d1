// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/TqmUpDown.h"

#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace tessimar {

namespace {

int ClampToInt16(int v) {
  return std::clamp(v, static_cast<int>(std::numeric_limits<int16_t>::min()),
                    static_cast<int>(std::numeric_limits<int16_t>::max()));
}

}  // namespace

TqmUpDown::TqmUpDown(QWidget* parent) : QSpinBox(parent) {
  setRange(0, 100);
  setSingleStep(1);
  setAccelerated(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

// Runs when editing ends on a text that is not an acceptable position.
void TqmUpDown::fixup(QString& input) const {
  const QString digits = input.trimmed();
  bool ok = false;
  const int typed = digits.toInt(&ok, 10);
  const int position = ok ? std::clamp(typed, minimum(), maximum()) : value();
  input = textFromValue(position);
}

TqmUpDown::~TqmUpDown() {
  if (registryVariable_) {
    registryVariable_->Value = static_cast<int32_t>(Position());
    registryVariable_.reset();  // freeing saves
  }
}

void TqmUpDown::SetMin(int min) { setMinimum(ClampToInt16(min)); }

void TqmUpDown::SetMax(int max) { setMaximum(ClampToInt16(max)); }

void TqmUpDown::SetPosition(int position) { setValue(ClampToInt16(position)); }

void TqmUpDown::Loaded() {
  if (registryVariable_) return;
  if (namedAs_.isEmpty()) namedAs_ = objectName();
  registryVariable_ =
      std::make_unique<TRegistryInteger>(namedAs_, static_cast<int32_t>(Position()));
  try {
    // The low 16 bits, as a signed number; setValue holds it within Min..Max.
    const auto low = static_cast<int16_t>(static_cast<uint16_t>(registryVariable_->Value & 0xFFFF));
    setValue(low);
  } catch (...) {
    // The position stays as it was.
  }
}

void TqmUpDown::Flush() {
  if (!registryVariable_) return;
  registryVariable_->Value = static_cast<int32_t>(Position());
  registryVariable_->Save();
}

}  // namespace tessimar
