// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's "Test signal" menu: plays one of the test signals (the speed table's rows
// marked testSignal: intermodulation pairs, multitone, tone bursts) in place of the sweep speed
// chosen in the radio group, or, with its first item, the sweep speed again. The items are
// exclusive and checkable; the check shows what the window plays.
//
// Its last item, "Parameters...", asks for the parameter dialog of the chosen signal
// (dialogs/SignalParametersDialog.h); it is enabled while the chosen signal has parameters.
// Choosing a row plays it at once with its stored parameters, as before: the dialog opens only
// when asked for, so going through the rows while listening takes one click each.
//
// The choice lives in the key "TestSignal" of the window's store (Tessimar.conf): the chosen
// signal's command-line short form ("smpte", ...), or "" for the sweep speed. A store without
// the key, or with a word no row has, gives the sweep speed.
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "synth/SpeedMode.h"

namespace tessimar::app {
class SettingsStore;
}

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace tessimar::app {

class TestSignalMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the menu "&Test signal" (object name "TestSignal") to bar, before the menu before
  // (or at the end when nullptr). The items' object names are "TestSignalSweep" and
  // "TestSignal_<short form>".
  TestSignalMenu(QMenuBar* bar, QAction* before, QObject* parent);

  // The chosen test signal's speed code; nullopt when the sweep speed plays.
  std::optional<SpeedMode> chosen() const;
  // Checks the item of code (nullopt: the sweep speed's item) without emitting changed.
  void Choose(std::optional<SpeedMode> code);

  // The stored choice (key "TestSignal" of the window's store), checked without emitting
  // changed; a missing or unknown word is the sweep speed.
  void Load(const SettingsStore& store);
  // Writes the choice; an empty text, or the store's error text.
  QString Store(const SettingsStore& store) const;

  static QString Key() { return QStringLiteral("TestSignal"); }

  QMenu* menu() const { return menu_; }
  QAction* parametersItem() const { return parameters_; }

 signals:
  // The user chose another item.
  void changed();
  // The user asked for the chosen signal's parameters.
  void parametersAsked();

 private:
  QMenu* menu_ = nullptr;
  QActionGroup* group_ = nullptr;
  QAction* sweep_ = nullptr;
  QAction* parameters_ = nullptr;
  void EnableParameters();
  std::vector<std::pair<QAction*, SpeedMode>> items_;
};

}  // namespace tessimar::app
