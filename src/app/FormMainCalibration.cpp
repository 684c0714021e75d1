// SPDX-License-Identifier: GPL-3.0-or-later
// The window's calibration: Options > Calibration... asks for the RMS voltage the output
// measures for a full-scale sine ("1.228V", "775mV", "+4dBu"; empty for none), keeps it in
// Tessimar.conf under "Calibration" (the command line's word for it, e.g. "1.228V"), and the
// level texts under the bars then carry each level in dBFS, dBu, dBV and volts as their tooltip.
// The bars themselves keep their dB below full scale and their steps.
#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QSlider>

#include <optional>
#include <tuple>

#include "app/AppTitle.h"
#include "app/FormMain.h"
#include "app/MessageBoxes.h"
#include "synth/LevelUnits.h"

namespace tessimar::app {
namespace {

const QString kCalibrationKey = QStringLiteral("Calibration");

}  // namespace

void FormMain::BuildCalibrationMenu(QMenu* options) {
  OptionsCalibration = options->addAction(tr("&Calibration..."));
  OptionsCalibration->setObjectName(QStringLiteral("OptionsCalibration"));
  OptionsCalibration->setStatusTip(
      tr("The voltage a full-scale sine measures at the output, to show levels in dBu, dBV and V"));
  const std::optional<long double> stored =
      ParseCalibration(store_->ReadText(kCalibrationKey).toStdString());
  calibrationVolts_ = stored.value_or(0.0L);
  connect(OptionsCalibration, &QAction::triggered, this, &FormMain::OptionsCalibrationClick);
  BuildLevelMenu(options);
  if (tkbLeftLevel != nullptr && tkbRightLevel != nullptr) ShowLevelUnits();
}

void FormMain::OptionsCalibrationClick() {
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("CalibrationDialog"));
  dialog.setWindowTitle(tr("Calibration"));
  dialog.setLabelText(
      tr("RMS voltage measured at the output for a full-scale (0 dBFS) sine,\n"
         "e.g. 1.228V, 775mV or +4dBu (empty: none):"));
  dialog.setTextValue(calibrationVolts_ > 0.0L
                          ? QString::fromStdString(CalibrationText(calibrationVolts_))
                          : QString());
  if (dialog.exec() != QDialog::Accepted) return;
  const QString typed = dialog.textValue().trimmed();
  long double volts = 0.0L;
  if (!typed.isEmpty()) {
    const std::optional<long double> parsed = ParseCalibration(typed.toStdString());
    if (!parsed) {
      ShowWarning(this, ApplicationTitle(),
                  tr("\"%1\" is not a voltage: give the RMS voltage the output measures for a "
                     "full-scale sine, e.g. 1.228V, 775mV or +4dBu")
                      .arg(typed));
      return;
    }
    volts = *parsed;
  }
  const QString text = volts > 0.0L ? QString::fromStdString(CalibrationText(volts)) : QString();
  if (const QString problem = store_->SaveText(kCalibrationKey, text); !problem.isEmpty()) {
    ShowWarning(this, ApplicationTitle(), problem);
  }
  calibrationVolts_ = volts;
  ShowLevelUnits();
}

void FormMain::ShowLevelUnits() {
  if (tkbLeftLevel == nullptr || tkbRightLevel == nullptr) return;  // not made yet
  const std::optional<long double> calibration =
      calibrationVolts_ > 0.0L ? std::optional<long double>(calibrationVolts_) : std::nullopt;
  for (auto [bar, label, on] : {std::tuple{tkbLeftLevel, lblLeftLevel, chkLeft->isChecked()},
                                std::tuple{tkbRightLevel, lblRightLevel, chkRight->isChecked()}}) {
    const QString units =
        calibration && on
            ? QString::fromStdString(LevelInUnits(int64_t{LevelHundredths(bar)}, calibration))
            : QString();
    label->setToolTip(units);
    bar->setToolTip(units);
  }
  ShowLevelCaptions();
}

}  // namespace tessimar::app
