// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Options > Input Device submenu: "Default input" first, then every input the device list
// finds (audio/DeviceList.h: the sources of a sound server, monitors of its outputs included,
// then PortAudio's inputs) with its back end ("Monitor of Null Output (PulseAudio)"), refreshed
// each time the menu opens, with the chosen one checked. Choosing one emits chosen(); the window
// keeps, stores and applies the choice, as for Output Device.
#include <QObject>

#include <vector>

#include "app/DeviceMenu.h"
#include "audio/DeviceList.h"

namespace tessimar::app {

class InputDeviceMenu : public DeviceMenu {
  Q_OBJECT

 public:
  explicit InputDeviceMenu(QWidget* parent);

  void Refresh() override;
  const std::vector<audio::InputDeviceInfo>& devices() const { return devices_; }

 private:
  std::vector<audio::InputDeviceInfo> devices_;
};

}  // namespace tessimar::app
