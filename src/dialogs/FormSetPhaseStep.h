// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The phase-step dialog: the size of each phase step in whole degrees (0..180, 6 at first) and the
// interval between steps in whole seconds (5..300, 30 at first). Both live in self-persisting
// up-downs ("PhaseStep", "PhaseStepPeriod"), loaded when the dialog is built and stored when it is
// destroyed. The dialog undoes an edit that is cancelled: it remembers both values when shown and
// puts them back when it is hidden with Cancel. Neither button is the default, Enter and Esc close
// nothing, and the title bar has no close button; a close by the window system counts as Cancel.
//
// Make it once, after the main window (as its child, so it is centred on it), and keep it until
// the program ends.
#include <QDialog>

#include <cstdint>

#include "dialogs/ModalResult.h"

class QLabel;
class QPushButton;

namespace tessimar {

class TqmUpDown;

class TFormSetPhaseStep : public QDialog {
  Q_OBJECT

 public:
  explicit TFormSetPhaseStep(QWidget* parent = nullptr);
  ~TFormSetPhaseStep() override;

  // Shows the dialog modally; returns kModalResultOk (1) or kModalResultCancel (2).
  int ShowModal();

  // Present positions, read afresh on each call (while the dialog is open: the value being edited).
  int32_t GetPhaseStep() const;        // degrees, 0..180
  int32_t GetPhaseStepPeriod() const;  // seconds, 5..300

  // The controls, by their object names, for tests and the screenshot.
  TqmUpDown* UpDownPhaseStep() const { return upDownPhaseStep_; }
  TqmUpDown* UpDownPhaseStepPeriod() const { return upDownPhaseStepPeriod_; }
  QPushButton* ButtonOK() const { return buttonOk_; }
  QPushButton* ButtonCancel() const { return buttonCancel_; }

 public slots:
  void reject() override;  // window-system close: Cancel

 protected:
  void showEvent(QShowEvent* event) override;  // remembers both values
  void hideEvent(QHideEvent* event) override;  // restores them after Cancel
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* labelPhaseStep_ = nullptr;
  QLabel* labelPhaseStepPeriod_ = nullptr;
  TqmUpDown* upDownPhaseStep_ = nullptr;
  TqmUpDown* upDownPhaseStepPeriod_ = nullptr;
  QPushButton* buttonCancel_ = nullptr;
  QPushButton* buttonOk_ = nullptr;
  int32_t savedPeriod_ = 30;  // the interval when the dialog was last shown
  int32_t savedStep_ = 6;     // the step when the dialog was last shown
};

}  // namespace tessimar
