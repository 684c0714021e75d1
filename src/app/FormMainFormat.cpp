// SPDX-License-Identifier: GPL-3.0-or-later
// The window's output format: the Options > Output Format submenu, the stored choice, and what
// the format changes in the controls (the level bars' unit, the finer frequencies of edtF1 and
// edtF2).
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <optional>

#include "app/AppTitle.h"
#include "app/FormMain.h"
#include "app/FrequencyFieldText.h"
#include "app/InputMeterWindow.h"
#include "app/MessageBoxes.h"
#include "app/OutputFormatMenu.h"
#include "app/SpinEdit.h"
#include "output/OutputRun.h"
#include "synth/FineValue.h"
#include "synth/StartPlan.h"

namespace tessimar::app {

namespace {

// Level bar steps in a format with finer levels: 0.01 dB a step, 3 dB a page (as the whole-dB
// bar's page of three), a tick every 10 dB.
constexpr int kFinePageStep = 3 * kLevelHundredthsPerDb;
constexpr int kFineTickInterval = 10 * kLevelHundredthsPerDb;

// The whole-dB level nearest to hundredths, halves to the quieter one, no deeper than deepest.
int32_t RoundedWholeDb(int32_t hundredths, int32_t deepest) {
  return std::min(deepest, (hundredths + kLevelHundredthsPerDb / 2) / kLevelHundredthsPerDb);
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
  if (AllowsFineValues(format) != fineLevels_) {
    RescaleLevelBars(AllowsFineValues(format));
  } else {
    ApplyLevelRange();  // a 16-bit format goes less deep than a 24-bit one
    CreateLevelScale();
  }
  UpdateAliasNote();       // the rate decides what folds back
  RoundFrequencyFields();  // fractions of a hertz the new format cannot take
  ShowPlayingDevice(run_->running());
  if (inputMeter_ != nullptr) inputMeter_->Reopen();  // the input is read at the output's rate
  if (run_->running() && !FormatProblem(format).empty()) {
    run_->StopOutput();
    RefuseUnplayableFormat();
    return;
  }
  run_->RestartIfRunning();
}

bool FormMain::RefuseUnplayableFormat() {
  const std::string why = FormatProblem(g_.selection.format);
  if (why.empty()) return false;
  StartRefused(why + ".");
  return true;
}

bool FormMain::OfferServerRate(int32_t serverRate, const QString& shown) {
  if (std::find(kSampleRates.begin(), kSampleRates.end(), serverRate) == kSampleRates.end()) {
    ShowWarning(this, kWarningCaption,
                shown + QStringLiteral("\n\nThe JACK server runs at %1 Hz, a rate the output "
                                       "format does not offer (44100, 48000, 88200, 96000 or "
                                       "192000 Hz): start the server at one of them.")
                            .arg(serverRate));
    return true;
  }
  if (!AskQuestion(this, ApplicationTitle(),
                   QStringLiteral("The JACK server runs at %1 Hz. Play at %1 Hz instead?")
                       .arg(serverRate))) {
    return false;
  }
  // From the event loop: this runs inside the run's own start, which a new start must not
  // re-enter.
  QMetaObject::invokeMethod(
      this,
      [this, serverRate] {
        SignalFormat format = g_.selection.format;
        format.sampleRate = serverRate;
        formatMenu_->SetFormat(format);  // turns off a dither the new format cannot have
        OutputFormatChosen(formatMenu_->format());
        if (!run_->running() && !run_->preparing()) BitBtnStartStopClick();
      },
      Qt::QueuedConnection);
  return true;
}

void FormMain::ApplyLevelRange() {
  for (QSlider* bar : {tkbLeftLevel, tkbRightLevel}) {
    bar->setMaximum(fineLevels_ ? MaxLevelHundredths(g_.selection.format) : levelSteps_);
    bar->setPageStep(fineLevels_ ? kFinePageStep : 3);
    bar->setTickInterval(fineLevels_ ? kFineTickInterval : 5);
  }
}

void FormMain::RescaleLevelBars(bool fine) {
  const int32_t left = LevelHundredths(tkbLeftLevel);
  const int32_t right = LevelHundredths(tkbRightLevel);
  fineLevels_ = fine;
  {
    // Each bar keeps its level: the lock rule has nothing to align, and one UpdateLevels follows.
    const QSignalBlocker blockLeft(tkbLeftLevel);
    const QSignalBlocker blockRight(tkbRightLevel);
    // A range that holds both units while the positions change, so none is clamped on the way.
    tkbLeftLevel->setMaximum(kMaxFineLevelTenths * 10);
    tkbRightLevel->setMaximum(kMaxFineLevelTenths * 10);
    for (const auto& [bar, hundredths] :
         {std::pair{tkbLeftLevel, left}, std::pair{tkbRightLevel, right}}) {
      bar->setValue(fine ? hundredths : RoundedWholeDb(hundredths, levelSteps_));
    }
    ApplyLevelRange();
  }
  CreateLevelScale();
  UpdateLevels();
}

int32_t FormMain::LevelHundredths(const QSlider* bar) const {
  return fineLevels_ ? bar->value() : bar->value() * kLevelHundredthsPerDb;
}

int32_t FormMain::WholeLevelDb(const QSlider* bar) const {
  if (!fineLevels_) return bar->value();
  return RoundedWholeDb(bar->value(), levelSteps_);
}

int32_t FormMain::StoredLevelPosition(Setting s) const {
  const int32_t whole = store_->ReadInt(s);
  if (!fineLevels_) return whole;  // the bar clamps it to 0..41
  const bool left = s == Setting::LeftLevel;
  const int32_t tenths = store_->ReadNumber(
      left ? SettingsStore::LeftLevelTenthsKey() : SettingsStore::RightLevelTenthsKey(), -1);
  const int32_t hundredths = store_->ReadNumber(
      left ? SettingsStore::LeftLevelHundredthsKey() : SettingsStore::RightLevelHundredthsKey(),
      -1);
  const int32_t deepest = MaxLevelHundredths(g_.selection.format);
  // The finest value counts while it is a level of the format and rounds to the coarser values
  // beside it: a value changed since by a version without the finer keys wins.
  if (hundredths >= 0 && hundredths <= deepest &&
      RoundedWholeDb(hundredths, levelSteps_) == whole &&
      (tenths < 0 || (hundredths + 5) / 10 == tenths)) {
    return hundredths;
  }
  if (tenths >= 0 && tenths * 10 <= deepest && RoundedWholeDb(tenths * 10, levelSteps_) == whole) {
    return tenths * 10;
  }
  return std::clamp(whole, 0, levelSteps_) * kLevelHundredthsPerDb;
}

void FormMain::RoundFrequencyFields() {
  if (AllowsFineValues(g_.selection.format)) return;
  QStringList notes;
  for (const auto& [name, edit] : {std::pair{"F1", edtF1}, std::pair{"F2", edtF2}}) {
    const std::string typed = edit->text().toStdString();
    const std::optional<int64_t> scaled = ParseScaledDecimal(typed, 3);
    // Only a number written with a point: a whole number is the start's, and anything else
    // gets its fallback there.
    if (!scaled || typed.find('.') == std::string::npos) continue;
    // Halves up, as a frequency field's fraction is read. A number too large for the start is
    // written out whole, so that the start refuses it as out of range.
    const int64_t whole = (*scaled + kFrequencyMillisPerHz / 2) / kFrequencyMillisPerHz;
    edit->setText(QString::number(whole));
    if (*scaled % kFrequencyMillisPerHz == 0) continue;  // "1000.0" is 1000 Hz: nothing to say
    notes << QStringLiteral("%1 %2 Hz plays as %3 Hz")
                 .arg(QLatin1String(name), QString::fromStdString(ScaledDecimalText(*scaled, 3)))
                 .arg(whole);
  }
  if (!notes.isEmpty()) {
    QString note = notes.join(QStringLiteral(", ")) + QStringLiteral(": ") +
                   QString::fromStdString(FormatCaption(g_.selection.format)) +
                   QStringLiteral(" takes whole hertz");
    // The note of a rounded frequency heard as another one keeps its word too.
    if (!aliasNote_.isEmpty()) note += QStringLiteral("; ") + aliasNote_;
    ShowStatusNote(note);
  }
}

StartInputs FormMain::ReadStartInputs() {
  // A fraction the format cannot play is rounded where the user sees it, not replaced by the
  // fallback a text that is no number gets.
  RoundFrequencyFields();
  const FrequencyFieldText f1 =
      SplitFrequencyText(edtF1->text().toStdString(), g_.selection.format);
  const FrequencyFieldText f2 =
      SplitFrequencyText(edtF2->text().toStdString(), g_.selection.format);
  g_.selection.f1Millis = f1.millis;
  g_.selection.f2Millis = f2.millis;
  StartInputs in;
  in.f1 = ParseFrequencyText(f1.wholeText, kF1Fallback);
  in.f2 = ParseFrequencyText(f2.wholeText, kF2Fallback);
  in.durationSeconds = spnDuration->TextValue();
  in.markers = chkOctaveMarker->isChecked();
  return in;
}

}  // namespace tessimar::app
