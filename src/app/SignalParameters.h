// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test signal's parameters in the window: the texts its dialog edits
// (dialogs/SignalParametersDialog.h), kept in the window's store, checked by the command line's
// own parser (cli::ParseCommandLine) and put into the selection from the options it finishes.
// The check is `tessimar export --signal <signal>` with the window's format, channels, levels
// and level meaning, and the parameters: what the command line refuses is refused in the window
// with the same words, and what it takes plays as the command line plays it.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/SignalParametersDialog.h"
#include "synth/ChannelMode.h"
#include "synth/SignalFormat.h"

namespace tessimar {
struct Selection;
}

namespace tessimar::app {

class SettingsStore;

// The window's state a signal's parameters are checked in.
struct ParameterContext {
  SignalFormat format;
  ChannelMode channels = ChannelMode::kInPhase;
  bool leftOn = true;
  bool rightOn = true;
  int32_t leftHundredths = 2000;  // dB below full scale x 100
  int32_t rightHundredths = 2000;
  bool levelRms = false;
};

// The stored texts of signal's options (SignalParameterOptions' order); missing ones empty.
ParameterTexts ReadSignalParameters(const SettingsStore& store, std::string_view signal);
// Writes them together; an empty text, or the store's error text.
QString StoreSignalParameters(const SettingsStore& store, std::string_view signal,
                              const ParameterTexts& texts);

// The option words of texts ("--duty 25"), each value quoted for the command line's parser;
// empty texts give none.
std::string ParameterWords(const ParameterTexts& texts);

// Checks signal's texts in context as the command line does. "" when taken, and then (when
// applied is not nullptr) the signal's parameters replace those in *applied; else the command
// line's refusal ("--duty: must be a number of percent from 1 to 99, not 120"), and *applied
// keeps nothing of them: every parameter goes back to its default.
std::string ApplySignalParameters(std::string_view signal, const ParameterTexts& texts,
                                  const ParameterContext& context, Selection* applied);

}  // namespace tessimar::app
