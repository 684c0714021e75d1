// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TestSignalMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "app/SettingsStore.h"
#include "dialogs/SignalParametersDialog.h"
#include "synth/SpeedMode.h"

namespace tessimar::app {
namespace {

// Builds an exclusive menu from the speed table and keeps the choice in the actions' check marks
// alone. A user's click goes through the group's triggered signal to changed, while Load reads the
// stored word and passes it to Choose, which only sets a check mark. Both paths refresh the
// Parameters item, and Store turns the checked item back into its short form.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TestSignalMenu::TestSignalMenu(QMenuBar* bar, QAction* before, QObject* parent) : QObject(parent) {
  menu_ = new QMenu(QStringLiteral("&Test signal"), bar);
  menu_->setObjectName(QStringLiteral("TestSignal"));
  if (before != nullptr) {
    bar->insertMenu(before, menu_);
  } else {
    bar->addMenu(menu_);
  }
  group_ = new QActionGroup(menu_);
  group_->setExclusive(true);
  sweep_ = menu_->addAction(QStringLiteral("&Sweep speed (as chosen in the window)"));
  sweep_->setObjectName(QStringLiteral("TestSignalSweep"));
  sweep_->setCheckable(true);
  sweep_->setChecked(true);
  group_->addAction(sweep_);
  menu_->addSeparator();
  for (const SpeedTraits& speed : kSpeedModes) {
    if (!speed.testSignal) continue;
    QAction* item = menu_->addAction(ToQString(speed.item));
    item->setObjectName(QStringLiteral("TestSignal_") + ToQString(speed.shortForm));
    item->setCheckable(true);
    group_->addAction(item);
    // The sweep item is not put in this list, which is how chosen tells it from a test signal.
    items_.emplace_back(item, speed.code);
  }
  menu_->addSeparator();
  parameters_ = menu_->addAction(QStringLiteral("&Parameters..."));
  parameters_->setObjectName(QStringLiteral("TestSignalParameters"));
  parameters_->setStatusTip(QStringLiteral("The chosen test signal's parameters"));
  connect(parameters_, &QAction::triggered, this, [this] { emit parametersAsked(); });
  // Needs parameters_ to exist; with the sweep item checked at this point, the item starts
  // disabled.
  EnableParameters();
  // Only the user's choice (a triggered item) is a change; Choose and Load check quietly.
  connect(group_, &QActionGroup::triggered, this, [this] {
    // Done before changed goes out, so its listeners find the Parameters item already matching the
    // new choice.
    EnableParameters();
    emit changed();
  });
}

void TestSignalMenu::EnableParameters() {
  const std::optional<SpeedMode> code = chosen();
  const SpeedTraits* speed = code ? FindSpeed(*code) : nullptr;
  // Sweep speed gives no table row, and a signal without options has nothing to edit; either
  // disables the item.
  parameters_->setEnabled(speed != nullptr && !SignalParameterOptions(speed->shortForm).empty());
}

std::optional<SpeedMode> TestSignalMenu::chosen() const {
  for (const auto& [item, code] : items_) {
    if (item->isChecked()) return code;
  }
  return std::nullopt;
}

void TestSignalMenu::Choose(std::optional<SpeedMode> code) {
  for (const auto& [item, itemCode] : items_) {
    if (code && *code == itemCode) {
      // The exclusive group unchecks the previous item. setChecked does not raise triggered, so
      // changed stays silent.
      item->setChecked(true);
      EnableParameters();
      return;
    }
  }
  // Reached for nullopt and also for a code that has no item in the menu.
  sweep_->setChecked(true);
  EnableParameters();
}

void TestSignalMenu::Load(const SettingsStore& store) {
  const QByteArray word = store.ReadText(Key()).toUtf8();
  const std::optional<SpeedMode> code =
      SpeedModeFromName(std::string_view(word.constData(), static_cast<std::size_t>(word.size())));
  const SpeedTraits* speed = code ? FindSpeed(*code) : nullptr;
  // A word can name an ordinary speed, which has no item here, so it is treated like an unknown
  // one.
  Choose(speed != nullptr && speed->testSignal ? code : std::nullopt);
}

QString TestSignalMenu::Store(const SettingsStore& store) const {
  const std::optional<SpeedMode> code = chosen();
  const SpeedTraits* speed = code ? FindSpeed(*code) : nullptr;
  return store.SaveText(Key(), speed != nullptr ? ToQString(speed->shortForm) : QString());
}

}  // namespace tessimar::app
