// The window's output format: the Options > Output Format submenu, the stored choice, and what
// the format changes in the controls (the level bars' unit, the finer frequencies of edtF1 and
// edtF2).
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

#include "app/FormMain.h"
#include "app/FrequencyFieldText.h"
#include "app/OutputFormatMenu.h"
#include "output/OutputRun.h"
#include "synth/FineValue.h"

namespace tessimar::app {

namespace {

// Level bar steps in a format with finer levels: 0.1 dB a step, 3 dB a page (as the whole-dB
// bar's page of three), a tick every 10 dB.
constexpr int kFinePageStep = 3 * kFineLevelStepsPerDb;
constexpr int kFineTickInterval = 10 * kFineLevelStepsPerDb;

// The whole-dB level nearest to tenths, halves to the quieter one, no deeper than deepest.
int32_t RoundedWholeDb(int32_t tenths, int32_t deepest) {
  return std::min(deepest, (tenths + kFineLevelStepsPerDb / 2) / kFineLevelStepsPerDb);
}

}  // namespace

void FormMain::BuildOutputFormatMenu(QMenu* options) {
  formatMenu_ = new OutputFormatMenu(options);
  options->addMenu(formatMenu_);
  formatMenu_->Load(*store_);
  g_.selection.format = formatMenu_->format();
  fineLevels_ = AllowsFineValues(g_.selection.format);
  connect(formatMenu_, &OutputFormatMenu::changed, this, &FormMain::OutputFormatChosen);
}

void FormMain::OutputFormatChosen(const SignalFormat& format) {
  g_.selection.format = format;
  // The tables were made for the oscillator and level of the format before.
  g_.leftTableValid = false;
  g_.rightTableValid = false;
  if (const QString error = formatMenu_->Store(*store_); !error.isEmpty()) ShowStatusNote(error);
  if (AllowsFineValues(format) != fineLevels_) RescaleLevelBars(AllowsFineValues(format));
  UpdateAliasNote();  // the rate decides what folds back
  ShowPlayingDevice(run_->running());
  if (run_->running() && !output::PlayFormatProblem(g_.selection).empty()) {
    run_->StopOutput();
    RefuseUnplayableFormat();
    return;
  }
  run_->RestartIfRunning();
}

bool FormMain::RefuseUnplayableFormat() {
  const std::string why = output::PlayFormatProblem(g_.selection);
  if (why.empty()) return false;
  StartRefused(why + ".");
  return true;
}

void FormMain::ApplyLevelRange() {
  for (QSlider* bar : {tkbLeftLevel, tkbRightLevel}) {
    bar->setMaximum(fineLevels_ ? MaxLevelTenths(g_.selection.format) : levelSteps_);
    bar->setPageStep(fineLevels_ ? kFinePageStep : 3);
    bar->setTickInterval(fineLevels_ ? kFineTickInterval : 5);
  }
}

void FormMain::RescaleLevelBars(bool fine) {
  const int32_t left = LevelTenths(tkbLeftLevel);
  const int32_t right = LevelTenths(tkbRightLevel);
  fineLevels_ = fine;
  {
    // Each bar keeps its level: the lock rule has nothing to align, and one UpdateLevels follows.
    const QSignalBlocker blockLeft(tkbLeftLevel);
    const QSignalBlocker blockRight(tkbRightLevel);
    // A range that holds both units while the positions change, so none is clamped on the way.
    tkbLeftLevel->setMaximum(kMaxFineLevelTenths);
    tkbRightLevel->setMaximum(kMaxFineLevelTenths);
    for (const auto& [bar, tenths] :
         {std::pair{tkbLeftLevel, left}, std::pair{tkbRightLevel, right}}) {
      bar->setValue(fine ? tenths : RoundedWholeDb(tenths, levelSteps_));
    }
    ApplyLevelRange();
  }
  CreateLevelScale();
  UpdateLevels();
}

int32_t FormMain::LevelTenths(const QSlider* bar) const {
  return fineLevels_ ? bar->value() : bar->value() * kFineLevelStepsPerDb;
}

int32_t FormMain::WholeLevelDb(const QSlider* bar) const {
  if (!fineLevels_) return bar->value();
  return RoundedWholeDb(bar->value(), levelSteps_);
}

QString FormMain::LevelText(const QSlider* bar) const {
  if (!fineLevels_) return QStringLiteral("-") + QString::number(bar->value());
  return QStringLiteral("-") + QString::fromStdString(ScaledDecimalText(bar->value(), 1));
}

int32_t FormMain::StoredLevelPosition(Setting s) const {
  const int32_t whole = store_->ReadInt(s);
  if (!fineLevels_) return whole;  // the bar clamps it to 0..41
  const QString key = s == Setting::LeftLevel ? SettingsStore::LeftLevelTenthsKey()
                                              : SettingsStore::RightLevelTenthsKey();
  const int32_t tenths = store_->ReadNumber(key, -1);
  // The tenths count while they are a level of the format and round to the whole value beside
  // them: a whole value changed since (by a version without the tenths) wins.
  if (tenths >= 0 && tenths <= MaxLevelTenths(g_.selection.format) &&
      RoundedWholeDb(tenths, levelSteps_) == whole) {
    return tenths;
  }
  return std::clamp(whole, 0, levelSteps_) * kFineLevelStepsPerDb;
}

std::string FormMain::F1Text() {
  const FrequencyFieldText f = SplitFrequencyText(edtF1->text().toStdString(), g_.selection.format);
  g_.selection.f1Millis = f.millis;
  return f.wholeText;
}

std::string FormMain::F2Text() {
  const FrequencyFieldText f = SplitFrequencyText(edtF2->text().toStdString(), g_.selection.format);
  g_.selection.f2Millis = f.millis;
  return f.wholeText;
}

}  // namespace tessimar::app
