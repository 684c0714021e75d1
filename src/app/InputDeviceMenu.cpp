// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InputDeviceMenu.h"

#include <string>

namespace tessimar::app {

InputDeviceMenu::InputDeviceMenu(QWidget* parent)
    : DeviceMenu(QStringLiteral("&Input Device"), QStringLiteral("OptionsInputDevice"), parent) {}

void InputDeviceMenu::Refresh() {
  std::string problem;
  devices_ = audio::ListInputDevices(&problem);
  Begin(QStringLiteral("Default input"), QStringLiteral("The system's default input"));
  for (const audio::InputDeviceInfo& d : devices_) {
    const QString name = QString::fromStdString(d.name);
    // A monitor records what an output plays: the loopback a measurement of the program's
    // own signal needs.
    const QString kind = d.isMonitor ? QStringLiteral("monitor, ") : QString();
    AddDevice(QStringLiteral("%1 (%2%3)").arg(name, kind, BackEndLabel(d.backEnd)), name,
              QString::fromStdString(d.id), QString::fromStdString(d.id + " (" + d.backEnd + ")"));
  }
  End(problem);
}

}  // namespace tessimar::app
