// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A check box that remembers whether it was checked. The state is stored as a TRegistryBoolean
// under NamedAs (or the object name): read once at Loaded(), written at destruction and by
// Flush(). Loading blocks the box's signals, so handlers bound to toggled/clicked/stateChanged do
// not run for the stored state; changes made later, in code or by the user, emit as usual.
#include <QCheckBox>

#include <memory>

#include "persist/PersistedControl.h"
#include "persist/RegistryVariables.h"

namespace tessimar {

class TqmCheckBox : public QCheckBox, public PersistedControl {
  Q_OBJECT
  Q_PROPERTY(QString NamedAs READ NamedAs WRITE SetNamedAs)

 public:
  explicit TqmCheckBox(QWidget* parent = nullptr);
  TqmCheckBox(const QString& text, QWidget* parent = nullptr);
  ~TqmCheckBox() override;  // stores the present state if loaded

  void Loaded() override;
  bool IsLoaded() const override { return registryVariable_ != nullptr; }

  // Stores the present check state now. Does nothing before Loaded().
  void Flush();

 private:
  std::unique_ptr<TRegistryBoolean> registryVariable_;
};

}  // namespace tessimar
