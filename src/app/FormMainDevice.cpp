// SPDX-License-Identifier: GPL-3.0-or-later
// The window's choice of output device: the Options > Output Device submenu, the stored
// choice, the status line's note and the device shown while playing.
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include "app/ElidedLabel.h"
#include "app/FormMain.h"
#include "app/MessageBoxes.h"
#include "app/OutputDeviceMenu.h"
#include "audio/DeviceList.h"

namespace tessimar::app {

void FormMain::BuildOutputDeviceMenu(QMenu* options) {
  deviceMenu_ = new OutputDeviceMenu(options);
  options->addMenu(deviceMenu_);
  connect(deviceMenu_, &OutputDeviceMenu::chosen, this, &FormMain::OutputDeviceChosen);
}

void FormMain::PlaceOutputDeviceLabel() {
  lblOutputDevice = new ElidedLabel(StatusBar);
  lblOutputDevice->setObjectName(QStringLiteral("lblOutputDevice"));
  StatusBar->addPermanentWidget(lblOutputDevice);
  ShowPlayingDevice(false);
}

void FormMain::ApplyStoredOutputDevice() {
  const QString stored = store_->ReadText(SettingsStore::OutputDeviceKey());
  deviceMenu_->SetChosen(stored);
  if (stored.isEmpty()) return;
  deviceMenu_->Refresh();
  const std::optional<audio::OutputDeviceInfo> found =
      audio::FindOutputDevice(deviceMenu_->devices(), stored.toStdString());
  if (found) {
    run_->SetDeviceId(found->id);
    return;
  }
  // Kept as the choice (it may be plugged in again), played on the default meanwhile.
  run_->SetDeviceId(std::string());
  NoteMissingDevice(stored);
}

void FormMain::NoteMissingDevice(const QString& name) {
  deviceMenu_->SetChosen(QString());
  const QString note = QStringLiteral(
                           "The output device \"%1\" is not there: playing on the "
                           "default output")
                           .arg(name);
  // With the reason when the list could not be read in full (a sound server not answering).
  ShowStatusNote(deviceMenu_->problem().isEmpty()
                     ? note + QStringLiteral(".")
                     : QStringLiteral("%1 (%2).").arg(note, deviceMenu_->problem()));
}

void FormMain::StreamMoved(const audio::StreamMove& move) {
  if (!run_->running()) return;  // news of a run that has ended
  playingOn_ = QString::fromStdString(move.description);
  if (move.openedSinkGone && !deviceMenu_->chosenName().isEmpty()) {
    // The chosen device went away while playing and the server carried the stream on elsewhere.
    // This run plays on where it is; the next start opens the default, with the same note as a
    // device missing at launch. The stored choice stays (it may be plugged in again).
    goneDevice_ = deviceMenu_->chosenName();
    run_->SetDeviceId(std::string());
    deviceMenu_->SetChosen(QString());
  }
  ShowPlayingDevice(true);
}

void FormMain::OutputDeviceChosen(const QString& name, const QString& id) {
  goneDevice_.clear();  // a new choice replaces the note of a device gone
  run_->SetDeviceId(id.toStdString());
  if (const QString error = store_->SaveText(SettingsStore::OutputDeviceKey(), name);
      !error.isEmpty()) {
    ShowStatusNote(error);
  }
  if (run_->running()) run_->RestartIfRunning();
}

void FormMain::ShowPlayingDevice(bool playing) {
  // The output format always, so that what Start and Save As make is in sight; the device
  // before it while playing, after a middle dot: "Playing on X (pulse) . 96 kHz 24-bit".
  const QString format = QString::fromStdString(FormatCaption(g_.selection.format));
  if (!playing) {
    lblOutputDevice->setText(format);
    return;
  }
  const QString name = !playingOn_.isEmpty()                 ? playingOn_
                       : deviceMenu_->chosenName().isEmpty() ? QStringLiteral("the default output")
                                                             : deviceMenu_->chosenName();
  lblOutputDevice->setText(
      QStringLiteral("Playing on %1 (%2) %3 %4")
          .arg(name, QString::fromStdString(device_->backEnd()), QString(QChar(0x00B7)), format));
}

}  // namespace tessimar::app
