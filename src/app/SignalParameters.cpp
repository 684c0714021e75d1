// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SignalParameters.h"

#include <vector>

#include "app/SettingsStore.h"
#include "cli/CommandOptions.h"
#include "command/CommandOptions.h"
#include "command/ReproducingCommand.h"
#include "command/SelectionFromOptions.h"
#include "synth/FineValue.h"
#include "synth/Generator.h"

namespace tessimar::app {
namespace {

// Turns a signal's parameter texts into command-line words, has the command line's parser judge
// them, and moves them to and from the settings store. ApplySignalParameters builds one line from
// the signal, ContextWords and ParameterWords, parses it, and copies the outcome into the caller's
// selection. Reading and storing build their keys the same way from signal and option, so what one
// writes the other finds.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// kInPhase leaves the switch for the final return, which also answers for a value outside the
// enumerators.
const char* ChannelWord(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::k180: return "180";
    case ChannelMode::kIndependent: return "independent";
    case ChannelMode::k90: return "90";
    case ChannelMode::kInPhase: break;
  }
  return "in-phase";
}

// The window's format, channels and levels as the command line's words. Levels are whole dB in
// the default format and hundredths in the others, as the command line takes them there.
std::string ContextWords(const ParameterContext& c) {
  const bool fine = AllowsFineValues(c.format);
  // The plain branch is an integer division, so a fraction of a dB is dropped: 2050 gives "20",
  // where the fine branch keeps the hundredths.
  const auto level = [fine](int32_t hundredths) {
    return fine ? ScaledDecimalText(hundredths, 2)
                : std::to_string(hundredths / kLevelHundredthsPerDb);
  };
  std::string words = std::string(" --channels ") + ChannelWord(c.channels);
  words += " --left-level " + level(c.leftHundredths);
  // In the other channel modes rightHundredths has no influence on the check.
  if (c.channels == ChannelMode::kIndependent)
    words += " --right-level " + level(c.rightHundredths);
  if (!c.leftOn) words += " --left-off";
  if (!c.rightOn) words += " --right-off";
  if (c.levelRms) words += " --level-is rms";
  if (!IsDefaultFormat(c.format)) {
    words += " --rate " + std::to_string(c.format.sampleRate);
    words += std::string(" --format ") + std::string(EncodingName(c.format.encoding));
    words += std::string(" --oscillator ") + std::string(OscillatorName(c.format.oscillator));
    words += std::string(" --dither ") + std::string(DitherName(c.format.dither));
  }
  return words;
}

}  // namespace

ParameterTexts ReadSignalParameters(const SettingsStore& store, std::string_view signal) {
  ParameterTexts texts;
  for (const std::string& option : SignalParameterOptions(signal)) {
    // Trimming makes a text of blanks only empty, and ParameterWords then leaves its option out.
    const QString text = store.ReadText(SettingsStore::SignalParameterKey(Q(signal), Q(option)));
    texts.emplace_back(option, text.trimmed().toStdString());
  }
  return texts;
}

QString StoreSignalParameters(const SettingsStore& store, std::string_view signal,
                              const ParameterTexts& texts) {
  std::vector<std::pair<QString, QString>> values;
  for (const auto& [option, text] : texts) {
    // Empty texts are handed over too, so a cleared parameter reaches the store as well.
    values.emplace_back(SettingsStore::SignalParameterKey(Q(signal), Q(option)), Q(text));
  }
  return store.SaveTexts(values);
}

std::string ParameterWords(const ParameterTexts& texts) {
  std::string words;
  for (const auto& [option, text] : texts) {
    if (text.empty()) continue;
    // The leading space lets the result be appended straight to other words; quoting keeps a text
    // with spaces one argument.
    words += " --" + option + " " + command::ShellWord(text);
  }
  return words;
}

std::string ApplySignalParameters(std::string_view signal, const ParameterTexts& texts,
                                  const ParameterContext& context, Selection* applied) {
  command::CommandOptions options;
  std::string problem;
  // A signal without parameters skips the parser: problem stays empty, the context goes unchecked,
  // and default options are copied below.
  if (!SignalParameterOptions(signal).empty()) {
    const std::string line =
        "--signal " + std::string(signal) + ContextWords(context) + ParameterWords(texts);
    problem = cli::ParseCommandLine(line, options);
  }
  // With a null applied the call only checks.
  if (applied != nullptr) {
    // A refused set leaves every parameter at its default, so that nothing half-checked plays.
    command::CopySignalParameters(problem.empty() ? options : command::CommandOptions{}, *applied);
  }
  return problem;
}

}  // namespace tessimar::app
