// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Options > Input Device submenu: "Default input" first, then every input the device list
// finds (audio/DeviceList.h: the sources of a sound server, monitors of its outputs included,
// then PortAudio's inputs) with its back end ("Monitor of Null Output (PulseAudio)"), refreshed
// each time the menu opens, with the chosen one checked. Choosing one emits chosen(); the window
// keeps, stores and applies the choice, as for Output Device.
#include <QMenu>
#include <QObject>
#include <QString>

#include <vector>

#include "audio/DeviceList.h"

class QActionGroup;

namespace tessimar::app {

class InputDeviceMenu : public QMenu {
  Q_OBJECT

 public:
  explicit InputDeviceMenu(QWidget* parent);

  // The input checked: its name as the list shows it, empty for the default.
  void SetChosen(const QString& name);
  const QString& chosenName() const { return chosen_; }
  // Fills the menu from the device list now; done whenever it is about to show.
  void Refresh();
  const std::vector<audio::InputDeviceInfo>& devices() const { return devices_; }
  // Why the latest Refresh found fewer inputs than there may be; empty when the list is whole.
  const QString& problem() const { return problem_; }

 signals:
  // name empty: the default input; id as SoundInput::Open takes it.
  void chosen(const QString& name, const QString& id);

 private:
  QActionGroup* group_ = nullptr;
  QString chosen_;
  QString problem_;
  std::vector<audio::InputDeviceInfo> devices_;
};

}  // namespace tessimar::app
