// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of a test signal's parameters: Test signal > Parameters... opens the chosen
// signal's dialog (dialogs/SignalParametersDialog.h), whose OK runs the command line's check in
// the window's present format, channels and levels (app/SignalParameters.h). What it takes is
// stored at once under SignalParameters/<signal>/<option>, put into the selection and played;
// the texts come back into the selection whenever the signal is chosen again (also at the next
// run, from the stored choice), and Start and Save As check them once more against the state
// the window is in by then.
#include <QLabel>
#include <QSlider>

#include <optional>

#include "app/AppTitle.h"
#include "app/FormMain.h"
#include "app/MessageBoxes.h"
#include "app/RadioGroup.h"
#include "app/SignalParameters.h"
#include "app/TestSignalMenu.h"
#include "output/OutputRun.h"
#include "synth/Captions.h"
#include "synth/FrequencyRange.h"
#include "synth/SpeedMode.h"

namespace tessimar::app {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The chosen test signal's row; nullptr while a sweep speed plays.
const SpeedTraits* ChosenSignal(const TestSignalMenu* menu) {
  const std::optional<SpeedMode> code = menu != nullptr ? menu->chosen() : std::nullopt;
  return code ? FindSpeed(*code) : nullptr;
}

// The channel item of a mode (grpChannels lists them in ChannelMode order).
int ChannelItem(ChannelMode mode) { return static_cast<int>(mode); }

}  // namespace

ParameterContext FormMain::CurrentParameterContext() const {
  ParameterContext c;
  c.format = g_.selection.format;
  c.channels = g_.selection.channelMode;
  c.leftOn = chkLeft->isChecked();
  c.rightOn = chkRight->isChecked();
  c.leftHundredths = LevelHundredths(tkbLeftLevel);
  c.rightHundredths = LevelHundredths(tkbRightLevel);
  c.levelRms = g_.selection.levelRms;
  return c;
}

std::string FormMain::ApplyChosenSignalParameters() {
  const SpeedTraits* speed = ChosenSignal(testSignals_);
  if (speed == nullptr) {
    ApplySignalParameters({}, {}, CurrentParameterContext(), &g_.selection);
    return {};
  }
  return ApplySignalParameters(speed->shortForm, SignalTexts(speed->shortForm),
                               CurrentParameterContext(), &g_.selection);
}

const ParameterTexts& FormMain::SignalTexts(std::string_view signal) {
  auto found = parameterTexts_.find(signal);
  if (found == parameterTexts_.end()) {
    found =
        parameterTexts_.emplace(std::string(signal), ReadSignalParameters(*store_, signal)).first;
  }
  return found->second;
}

bool FormMain::RefuseSignalParameters() {
  const std::string problem = ApplyChosenSignalParameters();
  if (problem.empty()) return false;
  StartRefused(problem);
  return true;
}

void FormMain::RestartOrRefuseSignalParameters() {
  if (run_->running() && !ApplyChosenSignalParameters().empty()) {
    run_->StopOutput();
    RefuseSignalParameters();
    return;
  }
  run_->RestartIfRunning();
}

void FormMain::TestSignalParametersClick() {
  const SpeedTraits* speed = ChosenSignal(testSignals_);
  if (speed == nullptr || SignalParameterOptions(speed->shortForm).empty()) return;
  const std::string_view signal = speed->shortForm;
  const bool independent = g_.selection.channelMode == ChannelMode::kIndependent;
  // Unticking uncorrelated channels gives the locked "In phase".
  const auto channelsFor = [this](bool on) {
    if (on) return ChannelMode::kIndependent;
    return g_.selection.channelMode == ChannelMode::kIndependent ? ChannelMode::kInPhase
                                                                 : g_.selection.channelMode;
  };
  SignalParametersDialog dialog(
      signal, ToQString(speed->item), SignalTexts(signal), independent,
      [this, signal, channelsFor](const ParameterTexts& texts, bool on) {
        ParameterContext c = CurrentParameterContext();
        c.channels = channelsFor(on);
        return ApplySignalParameters(signal, texts, c, nullptr);
      },
      this);
  if (dialog.exec() != QDialog::Accepted) return;
  parameterTexts_[std::string(signal)] = dialog.texts();
  if (const QString error = StoreSignalParameters(*store_, signal, dialog.texts());
      !error.isEmpty()) {
    ShowWarning(this, ApplicationTitle(), error);
  }
  const ChannelMode channels = channelsFor(dialog.independent());
  if (channels != g_.selection.channelMode) {
    grpChannels->SetItemIndex(ChannelItem(channels));  // runs grpChannelsClick
  }
  ApplyChosenSignalParameters();
  g_.leftTableValid = false;
  g_.rightTableValid = false;
  lblFnow->setText(ToQString(TestSignalCaption(g_.selection)));
  run_->RestartIfRunning();
}

}  // namespace tessimar::app
