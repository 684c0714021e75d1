// SPDX-License-Identifier: GPL-3.0-or-later
// The window's choice of input device (Options > Input Device) and the input meter that reads
// it (View > Input Meter).
#include <QAction>
#include <QMenu>

#include "app/FormMain.h"
#include "app/InputDeviceMenu.h"
#include "app/InputMeterWindow.h"
#include "app/MeasureWindow.h"
#include "app/OutputDeviceMenu.h"
#include "audio/DeviceList.h"

namespace tessimar::app {

// Keeps the chosen input as an id plus the menu's name, and opens the two windows that read it.
// The id comes from looking up the stored name or from a menu choice; the windows ask for it
// through callbacks, so they get the values current at that moment. The menu has to be built
// first, because the stored choice and both callbacks use it unchecked.
void FormMain::BuildInputDeviceMenu(QMenu* options) {
  inputMenu_ = new InputDeviceMenu(options);
  options->addMenu(inputMenu_);
  connect(inputMenu_, &InputDeviceMenu::chosen, this, &FormMain::InputDeviceChosen);
}

void FormMain::ApplyStoredInputDevice() {
  const QString stored = store_->ReadText(SettingsStore::InputDeviceKey());
  inputMenu_->SetChosen(stored);
  if (stored.isEmpty()) return;
  // The list is read only when a name is stored; both the search and the problem text in the note
  // rely on this refresh.
  inputMenu_->Refresh();
  const std::optional<audio::InputDeviceInfo> found =
      audio::FindInputDevice(inputMenu_->devices(), stored.toStdString());
  if (found) {
    inputId_ = found->id;
    return;
  }
  // Kept as the choice (it may be plugged in again); the default input is read meanwhile.
  inputId_.clear();
  // Keeps the menu's name in step with the cleared id, since the windows take both; the stored
  // name is not rewritten here.
  inputMenu_->SetChosen(QString());
  const QString note =
      QStringLiteral("The input device \"%1\" is not there: reading the default input").arg(stored);
  ShowStatusNote(inputMenu_->problem().isEmpty()
                     ? note + QStringLiteral(".")
                     : QStringLiteral("%1 (%2).").arg(note, inputMenu_->problem()));
}

void FormMain::InputDeviceChosen(const QString& name, const QString& id) {
  inputId_ = id.toStdString();
  // The name is stored, not the id, which is looked up again from it. A failed save leaves the new
  // input in use.
  if (const QString error = store_->SaveText(SettingsStore::InputDeviceKey(), name);
      !error.isEmpty()) {
    ShowStatusNote(error);
  }
  if (inputMeter_ != nullptr) inputMeter_->Reopen();
}

void FormMain::ViewInputMeterClick() {
  if (inputMeter_ == nullptr) {
    inputMeter_ = new InputMeterWindow(
        [this] {
          return InputMeterWindow::Input{inputId_, inputMenu_->chosenName(),
                                         g_.selection.format.sampleRate};
        },
        this);
  }
  inputMeter_->show();
  inputMeter_->raise();
  inputMeter_->activateWindow();
}

void FormMain::ViewMeasureClick() {
  if (measureWindow_ == nullptr) {
    measureWindow_ = new MeasureWindow(
        [this] {
          MeasureWindow::Asked asked;
          // Checked at each request, not on opening, so the window can be shown during playback. A
          // run still preparing refuses too.
          if (run_->running() || run_->preparing()) {
            asked.refusal = QStringLiteral(
                "The main window is playing: stop it first, so that only the measurement plays "
                "on the output.");
            return asked;
          }
          MeasureRequest& r = asked.request;
          r.selection = g_.selection;
          r.inputs = ReadStartInputs();
          r.outputId = run_->deviceId();
          r.outputName = deviceMenu_->chosenName().toStdString();
          r.inputId = inputId_;
          r.inputName = inputMenu_->chosenName().toStdString();
          return asked;
        },
        this);
  }
  measureWindow_->show();
  measureWindow_->raise();
  measureWindow_->activateWindow();
}

}  // namespace tessimar::app
