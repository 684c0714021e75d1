// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A control that keeps its own state between runs under a name. Qt has no notification for "the
// form holding me has been built", so the owning form says so itself: at the end of its
// constructor it calls LoadPersistedControls(this), which runs Loaded() on every persisted
// control among its descendants. Each control loads once; later calls do nothing. The state is
// stored again when the control is destroyed (with its form).
#include <QString>

class QObject;

namespace tessimar {

class PersistedControl {
 public:
  virtual ~PersistedControl() = default;

  // Reads the stored state into the control. Runs once; a second call does nothing.
  virtual void Loaded() = 0;
  virtual bool IsLoaded() const = 0;

  // Name of the stored value; empty means the control's objectName(), taken at Loaded().
  // Setting it after loading has no effect on where the state is stored.
  QString NamedAs() const { return namedAs_; }
  void SetNamedAs(const QString& name) { namedAs_ = name; }

 protected:
  QString namedAs_;
};

// Calls Loaded() on every PersistedControl among the descendants of `form` (depth first, children
// in creation order). Call it at the end of the form's construction; controls already loaded are
// left alone, so calling it again after adding controls loads only the new ones.
void LoadPersistedControls(QObject* form);

}  // namespace tessimar
