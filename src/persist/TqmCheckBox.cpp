// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/TqmCheckBox.h"

#include <QSignalBlocker>

namespace tessimar {

TqmCheckBox::TqmCheckBox(QWidget* parent) : QCheckBox(parent) {}

TqmCheckBox::TqmCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

TqmCheckBox::~TqmCheckBox() {
  if (registryVariable_) {
    registryVariable_->Value = isChecked();
    registryVariable_.reset();  // freeing saves
  }
}

void TqmCheckBox::Loaded() {
  if (registryVariable_) return;
  if (namedAs_.isEmpty()) namedAs_ = objectName();
  // The present (design) state is the default when nothing is stored.
  registryVariable_ = std::make_unique<TRegistryBoolean>(namedAs_, isChecked());
  const QSignalBlocker quiet(this);  // the form's handlers must not run for the stored state
  setChecked(registryVariable_->Value);
}

void TqmCheckBox::Flush() {
  if (!registryVariable_) return;
  registryVariable_->Value = isChecked();
  registryVariable_->Save();
}

}  // namespace tessimar
