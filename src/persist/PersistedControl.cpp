// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/PersistedControl.h"

#include <QObject>
#include <QWidget>

namespace tessimar {

void LoadPersistedControls(QObject* form) {
  if (form == nullptr) return;
  const auto children = form->findChildren<QWidget*>();
  for (QWidget* child : children) {
    // PersistedControl is not a QObject, so findChildren cannot search for it; this cross-cast
    // finds the widgets that also implement it.
    if (auto* control = dynamic_cast<PersistedControl*>(child)) control->Loaded();
  }
}

}  // namespace tessimar
