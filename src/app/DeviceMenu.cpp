// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DeviceMenu.h"

#include <QAction>
#include <QActionGroup>

namespace tessimar::app {

QString BackEndLabel(const std::string& backEnd) {
  if (backEnd == "pulse") return QStringLiteral("PulseAudio");
  if (backEnd == "alsa") return QStringLiteral("PortAudio ALSA");
  // A back end without a label of its own shows under its raw name.
  return QString::fromStdString(backEnd);
}

DeviceMenu::DeviceMenu(const QString& title, const QString& objectName, QWidget* parent)
    : QMenu(title, parent), group_(new QActionGroup(this)) {
  setObjectName(objectName);
  group_->setExclusive(true);
  connect(this, &QMenu::aboutToShow, this, &DeviceMenu::Refresh);
}

// The name is kept even when no entry carries it; AddDevice compares against it, so the entry is
// ticked once it is added.
void DeviceMenu::SetChosen(const QString& name) {
  chosen_ = name;
  for (QAction* a : actions()) {
    if (a->isCheckable()) a->setChecked(a->data().toString() == name);
  }
}

void DeviceMenu::Begin(const QString& defaultText, const QString& defaultTip) {
  // The old entries leave the group before clear() drops them from the menu.
  for (QAction* a : group_->actions()) {
    group_->removeAction(a);
  }
  clear();
  // The default entry carries an empty name, so it is the one ticked while chosen_ is empty.
  AddDevice(defaultText, QString(), QString(), defaultTip);
  addSeparator();
}

void DeviceMenu::AddDevice(const QString& text, const QString& name, const QString& id,
                           const QString& tip) {
  QAction* a = addAction(text);
  a->setCheckable(true);
  a->setData(name);
  a->setStatusTip(tip);
  a->setToolTip(tip);
  a->setChecked(name == chosen_);
  group_->addAction(a);
  // triggered follows a user's pick but not setChecked, so SetChosen does not emit chosen. The
  // lambda holds copies of name and id because it outlives this call.
  connect(a, &QAction::triggered, this, [this, name, id] {
    chosen_ = name;
    emit chosen(name, id);
  });
}

void DeviceMenu::End(const std::string& problem) {
  problem_ = QString::fromStdString(problem);
  // The problem shows as a greyed line that is not checkable, so SetChosen passes over it.
  if (!problem_.isEmpty()) addAction(problem_)->setEnabled(false);
}

}  // namespace tessimar::app
