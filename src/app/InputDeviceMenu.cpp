// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InputDeviceMenu.h"

#include <QAction>
#include <QActionGroup>

#include <string>

namespace tessimar::app {
namespace {

// The back end as the menu names it after each input (as Output Device names it).
QString BackEndLabel(const std::string& backEnd) {
  if (backEnd == "pulse") return QStringLiteral("PulseAudio");
  if (backEnd == "alsa") return QStringLiteral("PortAudio ALSA");
  return QString::fromStdString(backEnd);
}

}  // namespace

InputDeviceMenu::InputDeviceMenu(QWidget* parent)
    : QMenu(QStringLiteral("&Input Device"), parent), group_(new QActionGroup(this)) {
  setObjectName(QStringLiteral("OptionsInputDevice"));
  group_->setExclusive(true);
  // Listing probes the sound server and every ALSA input: only when the menu opens.
  connect(this, &QMenu::aboutToShow, this, &InputDeviceMenu::Refresh);
}

void InputDeviceMenu::SetChosen(const QString& name) {
  chosen_ = name;
  for (QAction* a : actions()) {
    if (a->isCheckable()) a->setChecked(a->data().toString() == name);
  }
}

void InputDeviceMenu::Refresh() {
  for (QAction* a : group_->actions()) {
    group_->removeAction(a);
  }
  clear();
  std::string problem;
  devices_ = audio::ListInputDevices(&problem);
  problem_ = QString::fromStdString(problem);
  auto add = [this](const QString& text, const QString& name, const QString& id,
                    const QString& tip) {
    QAction* a = addAction(text);
    a->setCheckable(true);
    a->setData(name);
    a->setStatusTip(tip);
    a->setToolTip(tip);
    a->setChecked(name == chosen_);
    group_->addAction(a);
    connect(a, &QAction::triggered, this, [this, name, id] {
      chosen_ = name;
      emit chosen(name, id);
    });
  };
  add(QStringLiteral("Default input"), QString(), QString(),
      QStringLiteral("The system's default input"));
  addSeparator();
  for (const audio::InputDeviceInfo& d : devices_) {
    const QString name = QString::fromStdString(d.name);
    // A monitor records what an output plays: the loopback a measurement of the program's
    // own signal needs.
    const QString kind = d.isMonitor ? QStringLiteral("monitor, ") : QString();
    add(QStringLiteral("%1 (%2%3)").arg(name, kind, BackEndLabel(d.backEnd)), name,
        QString::fromStdString(d.id), QString::fromStdString(d.id + " (" + d.backEnd + ")"));
  }
  if (!problem_.isEmpty()) addAction(problem_)->setEnabled(false);
}

}  // namespace tessimar::app
