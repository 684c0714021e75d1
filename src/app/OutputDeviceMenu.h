// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Options > Output Device submenu: "Default output" first, then every device the device
// list finds (audio/DeviceList.h) with its back end ("Null Output (PulseAudio)", "pulse
// (PortAudio ALSA)"), refreshed each time the menu opens, with the chosen one checked. Choosing one
// emits chosen(); the window keeps, stores and applies the choice.
#include <QObject>

#include <vector>

#include "app/DeviceMenu.h"
#include "audio/DeviceList.h"

namespace tessimar::app {

class OutputDeviceMenu : public DeviceMenu {
  Q_OBJECT

 public:
  explicit OutputDeviceMenu(QWidget* parent);

  void Refresh() override;
  // The devices of the latest Refresh.
  const std::vector<audio::OutputDeviceInfo>& devices() const { return devices_; }

 private:
  std::vector<audio::OutputDeviceInfo> devices_;
};

}  // namespace tessimar::app
