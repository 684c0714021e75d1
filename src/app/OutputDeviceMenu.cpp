// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OutputDeviceMenu.h"

#include <string>

namespace tessimar::app {

OutputDeviceMenu::OutputDeviceMenu(QWidget* parent)
    : DeviceMenu(QStringLiteral("Output &Device"), QStringLiteral("OptionsOutputDevice"), parent) {}

void OutputDeviceMenu::Refresh() {
  // Bounded: a sound server that does not answer costs at most the list's own deadline.
  std::string problem;
  devices_ = audio::ListOutputDevices(&problem);
  Begin(QStringLiteral("Default output"), QStringLiteral("The system's default output"));
  for (const audio::OutputDeviceInfo& d : devices_) {
    // The item says "Null Output (PulseAudio)"; the name kept as the choice stays the device's
    // own, as `tessimar devices` lists it and as stored choices have it.
    const QString name = QString::fromStdString(d.name);
    AddDevice(QStringLiteral("%1 (%2)").arg(name, BackEndLabel(d.backEnd)), name,
              QString::fromStdString(d.id), QString::fromStdString(d.id + " (" + d.backEnd + ")"));
  }
  // Why the list is short, where the devices would be ("the sound server at ... is not
  // answering").
  End(problem);
}

}  // namespace tessimar::app
