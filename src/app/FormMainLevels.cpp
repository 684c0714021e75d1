// SPDX-License-Identifier: GPL-3.0-or-later
// How the window's levels are meant and shown: Options > Levels chooses peak or RMS (a full-scale
// sine being 0 dBFS RMS, as the command line's --level-is), the unit the texts under the bars use
// (dBFS, or after a calibration dBu, dBV or volts), and "Enter levels..." takes a level typed in
// any of those units, as the command line's --left-level does. The choices live in Tessimar.conf
// under "LevelIs" and "LevelUnit". The bars keep their dB below full scale: whole dB in the
// default format, 0.01 dB in the others.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QSlider>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>

#include "app/AppTitle.h"
#include "app/FormMain.h"
#include "app/MessageBoxes.h"
#include "output/OutputRun.h"
#include "synth/FineValue.h"
#include "synth/LevelUnits.h"

namespace tessimar::app {
namespace {

// The units by their stored word, in the menu's order.
constexpr std::array<const char*, 4> kUnitWords = {"dBFS", "dBu", "dBV", "V"};

// A number with two decimals ("-17.78").
QString TwoDecimals(long double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
  return QString::fromLatin1(text);
}

}  // namespace

void FormMain::BuildLevelMenu(QMenu* options) {
  QMenu* levels = options->addMenu(tr("&Levels"));
  levels->setObjectName(QStringLiteral("OptionsLevels"));
  auto* meaning = new QActionGroup(levels);
  LevelIsPeak = levels->addAction(tr("&Peak"));
  LevelIsPeak->setObjectName(QStringLiteral("LevelIsPeak"));
  LevelIsRms = levels->addAction(tr("&RMS (a full-scale sine is 0 dBFS RMS)"));
  LevelIsRms->setObjectName(QStringLiteral("LevelIsRms"));
  for (QAction* a : {LevelIsPeak, LevelIsRms}) {
    a->setCheckable(true);
    meaning->addAction(a);
  }
  g_.selection.levelRms = store_->ReadText(SettingsStore::LevelIsKey()) == QLatin1String("rms");
  (g_.selection.levelRms ? LevelIsRms : LevelIsPeak)->setChecked(true);
  connect(meaning, &QActionGroup::triggered, this,
          [this](QAction* a) { LevelIsChosen(a == LevelIsRms); });

  levels->addSeparator();
  auto* units = new QActionGroup(levels);
  const QString stored = store_->ReadText(SettingsStore::LevelUnitKey());
  for (std::size_t i = 0; i < kUnitWords.size(); ++i) {
    const QString word = QString::fromLatin1(kUnitWords[i]);
    QAction* a = levels->addAction(i + 1 < kUnitWords.size() ? tr("Shown in %1").arg(word)
                                                             : tr("Shown in volts"));
    a->setObjectName(QStringLiteral("LevelUnit_") + word);
    a->setCheckable(true);
    units->addAction(a);
    levelUnitItems_[i] = a;
    if (word == stored) levelUnit_ = static_cast<int>(i);
  }
  levelUnitItems_[static_cast<std::size_t>(levelUnit_)]->setChecked(true);
  connect(units, &QActionGroup::triggered, this, [this](QAction* a) {
    for (std::size_t i = 0; i < levelUnitItems_.size(); ++i) {
      if (levelUnitItems_[i] == a) levelUnit_ = static_cast<int>(i);
    }
    const QString error =
        store_->SaveText(SettingsStore::LevelUnitKey(),
                         QString::fromLatin1(kUnitWords[static_cast<std::size_t>(levelUnit_)]));
    if (!error.isEmpty()) ShowStatusNote(error);
    ShowLevelUnits();
  });

  levels->addSeparator();
  OptionsEnterLevels = levels->addAction(tr("&Enter levels..."));
  OptionsEnterLevels->setObjectName(QStringLiteral("OptionsEnterLevels"));
  connect(OptionsEnterLevels, &QAction::triggered, this, &FormMain::OptionsEnterLevelsClick);
}

void FormMain::LevelIsChosen(bool rms) {
  if (rms == g_.selection.levelRms) return;
  g_.selection.levelRms = rms;
  const QString error = store_->SaveText(SettingsStore::LevelIsKey(),
                                         rms ? QStringLiteral("rms") : QStringLiteral("peak"));
  if (!error.isEmpty()) ShowStatusNote(error);
  // The played peak gains follow from the RMS at the start.
  g_.leftTableValid = false;
  g_.rightTableValid = false;
  ShowLevelUnits();
  RestartOrRefuseSignalParameters();
}

int FormMain::ShownLevelUnit() const {
  // Without a calibration the voltage units have nothing to be reckoned from.
  return calibrationVolts_ > 0.0L ? levelUnit_ : 0;
}

QString FormMain::LevelText(const QSlider* bar) const {
  const int32_t hundredths = LevelHundredths(bar);
  const long double dbfs = -static_cast<long double>(hundredths) / kLevelHundredthsPerDb;
  const long double volts = calibrationVolts_ * std::pow(10.0L, dbfs / 20.0L);
  switch (ShownLevelUnit()) {
    case 1: return TwoDecimals(20.0L * std::log10(volts / kDbuVolts));
    case 2: return TwoDecimals(20.0L * std::log10(volts / kDbvVolts));
    case 3: {
      char text[48];
      std::snprintf(text, sizeof text,
                    volts >= 1.0L    ? "%.3f"
                    : volts >= 0.01L ? "%.4f"
                                     : "%.3g",
                    static_cast<double>(volts));
      return QString::fromLatin1(text);
    }
    default: break;
  }
  if (!fineLevels_) return QStringLiteral("-") + QString::number(bar->value());
  return QStringLiteral("-") + QString::fromStdString(ScaledDecimalText(hundredths, 2));
}

void FormMain::ShowLevelCaptions() {
  const int unit = ShownLevelUnit();
  for (std::size_t i = 1; i < levelUnitItems_.size(); ++i) {
    levelUnitItems_[i]->setEnabled(calibrationVolts_ > 0.0L);
  }
  // " dB " as always for peak dBFS; the unit, and RMS, otherwise.
  LabelOutputdB->setText(unit == 0 ? QStringLiteral(" dB ")
                                   : QStringLiteral(" %1 ").arg(QLatin1String(
                                         kUnitWords[static_cast<std::size_t>(unit)])));
  GroupBox1->setTitle(g_.selection.levelRms ? QStringLiteral(" Output Level RMS ")
                                            : QStringLiteral(" Output Level "));
  for (auto [bar, label, box] : {std::tuple{tkbLeftLevel, lblLeftLevel, chkLeft},
                                 std::tuple{tkbRightLevel, lblRightLevel, chkRight}}) {
    if (box->isChecked()) label->setText(LevelText(bar));
  }
  // Hundredths and the other units take more room than "-20": each text grows towards the
  // middle, where the unit stands; whole dBFS keeps the places the window was built with.
  if (levelTextPlaces_[0].isNull()) {
    levelTextPlaces_ = {lblLeftLevel->geometry(), lblRightLevel->geometry()};
  }
  const int widest = lblLeftLevel->fontMetrics().horizontalAdvance(QStringLiteral("-188.88")) + 4;
  const int extra =
      fineLevels_ || unit != 0 ? std::max(0, widest - levelTextPlaces_[0].width()) : 0;
  lblLeftLevel->setGeometry(levelTextPlaces_[0].adjusted(0, 0, extra, 0));
  lblRightLevel->setGeometry(levelTextPlaces_[1].adjusted(-extra, 0, 0, 0));
}

void FormMain::OptionsEnterLevelsClick() {
  const bool independent = g_.selection.channelMode == ChannelMode::kIndependent;
  const std::optional<long double> calibration =
      calibrationVolts_ > 0.0L ? std::optional<long double>(calibrationVolts_) : std::nullopt;
  const bool fine = fineLevels_;
  const QString unit = QString::fromLatin1(kUnitWords[static_cast<std::size_t>(ShownLevelUnit())]);
  for (auto [bar, name] :
       {std::pair{tkbLeftLevel, "Left level"}, std::pair{tkbRightLevel, "Right level"}}) {
    if (!independent && bar == tkbRightLevel) break;  // locked: one level for both
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("EnterLevelDialog"));
    dialog.setWindowTitle(independent ? tr(name) : tr("Level"));
    dialog.setLabelText(tr("%1 as dB below full scale (%2), or signed with its unit:\n"
                           "-20dBFS, and with a calibration -10dBu, -6dBV, 0.5V or 250mV")
                            .arg(g_.selection.levelRms ? tr("RMS level") : tr("Peak level"),
                                 fine ? tr("0.01 dB steps") : tr("whole dB")));
    const QString shown = LevelText(bar);
    dialog.setTextValue(
        unit == QLatin1String("V") ? shown + QStringLiteral("V")
        : unit == QLatin1String("dBFS")
            ? shown + unit
            : (shown.startsWith(QLatin1Char('-')) ? shown : QStringLiteral("+") + shown) + unit);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString typed = dialog.textValue().trimmed();
    const std::string text = typed.toStdString();
    const LevelEntry entry = ParseLevelEntry(text, calibration, fine ? 2 : 0);
    std::string problem;
    if (entry.bare && !entry.problem.empty()) {
      problem = "\"" + text + "\" is not a level of 0 to " +
                (fine ? "120 dB below full scale (in 0.01 dB steps)"
                      : "41 dB below full scale (whole dB)");
    } else if (!entry.problem.empty() && !calibration &&
               entry.problem.find("--calibration") != std::string::npos) {
      // The command line's words name its option; the window's calibration is a menu item.
      problem = "\"" + text +
                "\" needs a calibration to be a level: dBu, dBV and volts are reckoned from the "
                "RMS voltage the output measures for a full-scale sine (Options > Calibration...)";
    } else if (!entry.problem.empty()) {
      problem = "\"" + text + "\" " + entry.problem;
    } else if (entry.hundredths > int64_t{kMaxFineLevelTenths} * 100) {
      problem = "\"" + text + "\" is far below 120 dB below full scale";
    } else {
      problem = LevelHundredthsProblem(g_.selection.format, static_cast<int32_t>(entry.hundredths));
    }
    if (!problem.empty()) {
      ShowWarning(this, ApplicationTitle(), QString::fromStdString(problem));
      return;
    }
    const auto hundredths = static_cast<int32_t>(entry.hundredths);
    bar->setValue(fine ? hundredths : hundredths / kLevelHundredthsPerDb);  // the lock follows
  }
}

}  // namespace tessimar::app
