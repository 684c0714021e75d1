// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Options > Output Device and Options > Input Device submenus share: an exclusive group
// of checkable items, the default first and a separator after it, each device named with its
// back end, the chosen one checked by its name, and a disabled line at the end saying why the
// list may be short. The two menus fill it from their own device lists (OutputDeviceMenu.h,
// InputDeviceMenu.h); choosing an item emits chosen().
#include <QMenu>
#include <QObject>
#include <QString>

#include <string>

class QActionGroup;

namespace tessimar::app {

class DeviceMenu : public QMenu {
  Q_OBJECT

 public:
  // The device checked: its name as the list shows it, empty for the default.
  void SetChosen(const QString& name);
  const QString& chosenName() const { return chosen_; }
  // Why the latest refresh found fewer devices than there may be (a sound server that does not
  // answer), shown as a disabled line at the end of the menu; empty when the list is whole.
  const QString& problem() const { return problem_; }
  // Fills the menu from the device list now; done whenever it is about to show (listing probes
  // the sound server and every ALSA device, so only then).
  virtual void Refresh() = 0;

 signals:
  // name empty: the default; id as SoundOutput::Open or SoundInput::Open takes it.
  void chosen(const QString& name, const QString& id);

 protected:
  DeviceMenu(const QString& title, const QString& objectName, QWidget* parent);

  // Empties the menu, then adds the default item (empty name and id) and a separator.
  void Begin(const QString& defaultText, const QString& defaultTip);
  // One checkable device item: text as shown, name kept as the choice, id for the device.
  void AddDevice(const QString& text, const QString& name, const QString& id, const QString& tip);
  // Keeps the list's problem and, when there is one, shows it as the last line; not an entry to
  // choose.
  void End(const std::string& problem);

 private:
  QActionGroup* group_ = nullptr;
  QString chosen_;
  QString problem_;
};

// The back end as the menus name it after each device: the same card may be listed once through
// the sound server and once through PortAudio (ALSA), and the server's null sink and ALSA's
// "pulse" device say nothing of it themselves.
QString BackEndLabel(const std::string& backEnd);

}  // namespace tessimar::app
