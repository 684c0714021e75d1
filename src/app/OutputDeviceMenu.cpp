// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OutputDeviceMenu.h"

#include <QAction>
#include <QActionGroup>

#include <string>

namespace tessimar::app {
namespace {

// The back end as the menu names it after each device: the same card may be listed once through
// the sound server and once as a PortAudio (ALSA) output, and the server's null sink and
// ALSA's "pulse" device say nothing of it themselves.
QString BackEndLabel(const std::string& backEnd) {
  if (backEnd == "pulse") return QStringLiteral("PulseAudio");
  if (backEnd == "alsa") return QStringLiteral("PortAudio ALSA");
  return QString::fromStdString(backEnd);
}

}  // namespace

OutputDeviceMenu::OutputDeviceMenu(QWidget* parent)
    : QMenu(QStringLiteral("Output &Device"), parent), group_(new QActionGroup(this)) {
  setObjectName(QStringLiteral("OptionsOutputDevice"));
  group_->setExclusive(true);
  // Listing probes the sound server and every ALSA output: only when the menu opens.
  connect(this, &QMenu::aboutToShow, this, &OutputDeviceMenu::Refresh);
}

void OutputDeviceMenu::SetChosen(const QString& name) {
  chosen_ = name;
  for (QAction* a : actions()) {
    if (a->isCheckable()) a->setChecked(a->data().toString() == name);
  }
}

void OutputDeviceMenu::Refresh() {
  for (QAction* a : group_->actions()) {
    group_->removeAction(a);
  }
  clear();
  // Bounded: a sound server that does not answer costs at most the list's own deadline.
  std::string problem;
  devices_ = audio::ListOutputDevices(&problem);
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
  add(QStringLiteral("Default output"), QString(), QString(),
      QStringLiteral("The system's default output"));
  addSeparator();
  for (const audio::OutputDeviceInfo& d : devices_) {
    // The item says "Null Output (PulseAudio)"; the name kept as the choice stays the device's
    // own, as `tessimar devices` lists it and as stored choices have it.
    const QString name = QString::fromStdString(d.name);
    add(QStringLiteral("%1 (%2)").arg(name, BackEndLabel(d.backEnd)), name,
        QString::fromStdString(d.id), QString::fromStdString(d.id + " (" + d.backEnd + ")"));
  }
  if (!problem_.isEmpty()) {
    // Why the list is short, where the devices would be ("the sound server at ... is not
    // answering"); not an entry to choose.
    addAction(problem_)->setEnabled(false);
  }
}

}  // namespace tessimar::app
