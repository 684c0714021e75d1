// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An up-down attached to an edit (a spin box: edit and arrows in one widget) that remembers its
// position. The position is a signed 16-bit number, stepped by 1 and shown as a whole number; it
// is stored widened to 32 bits as a TRegistryInteger under NamedAs (or the object name), read once
// at Loaded() and written at destruction. A stored value is applied through its low 16 bits as a
// signed number and then held within Min..Max. Loading emits valueChanged like any other change.
//
// Typing: the edit accepts digits (and a minus sign when Min < 0) only; a number beyond the range
// is refused as it is typed, one left short of Min is moved to Min when editing finishes, and a
// cleared edit goes back to the present position.
#include <QSpinBox>

#include <cstdint>
#include <memory>

#include "persist/PersistedControl.h"
#include "persist/RegistryVariables.h"

class QLineEdit;

namespace tessimar {

class TqmUpDown : public QSpinBox, public PersistedControl {
  Q_OBJECT
  Q_PROPERTY(QString NamedAs READ NamedAs WRITE SetNamedAs)

 public:
  explicit TqmUpDown(QWidget* parent = nullptr);
  ~TqmUpDown() override;  // stores the present position if loaded

  void Loaded() override;
  bool IsLoaded() const override { return registryVariable_ != nullptr; }
  // Stores the present position now. Does nothing before Loaded().
  void Flush();

  // Range and position, all within the signed 16-bit range (wider values are cut to it).
  int16_t Min() const { return static_cast<int16_t>(minimum()); }
  int16_t Max() const { return static_cast<int16_t>(maximum()); }
  int16_t Position() const { return static_cast<int16_t>(value()); }
  void SetMin(int min);
  void SetMax(int max);
  void SetPosition(int position);  // held within Min..Max

  // The edit part, for naming, labels and tests.
  QLineEdit* Edit() const { return lineEdit(); }

 protected:
  void fixup(QString& input) const override;

 private:
  std::unique_ptr<TRegistryInteger> registryVariable_;
};

}  // namespace tessimar
