// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Options > Output Device submenu: "Default output" first, then every device the device
// list finds (audio/DeviceList.h) with its back end ("Null Output (PulseAudio)", "pulse
// (PortAudio ALSA)"), refreshed each time the menu opens, with the chosen one checked. Choosing one
// emits chosen(); the window keeps, stores and applies the choice.
#include <QMenu>
#include <QObject>
#include <QString>

#include <vector>

#include "audio/DeviceList.h"

class QActionGroup;

namespace tessimar::app {

class OutputDeviceMenu : public QMenu {
  Q_OBJECT

 public:
  explicit OutputDeviceMenu(QWidget* parent);

  // The device checked: its name as the list shows it, empty for the default.
  void SetChosen(const QString& name);
  const QString& chosenName() const { return chosen_; }
  // Fills the menu from the device list now; done whenever it is about to show.
  void Refresh();
  // The devices of the latest Refresh.
  const std::vector<audio::OutputDeviceInfo>& devices() const { return devices_; }
  // Why the latest Refresh found fewer devices than there may be (a sound server that does not
  // answer), shown as a disabled line at the end of the menu; empty when the list is whole.
  const QString& problem() const { return problem_; }

 signals:
  // name empty: the default output; id as SoundOutput::Open takes it.
  void chosen(const QString& name, const QString& id);

 private:
  QActionGroup* group_ = nullptr;
  QString chosen_;
  QString problem_;
  std::vector<audio::OutputDeviceInfo> devices_;
};

}  // namespace tessimar::app
