// SPDX-License-Identifier: GPL-3.0-or-later
#include "command/ReproducingCommand.h"

#include <charconv>
#include <optional>
#include <string>

#include "command/CommandOptions.h"
#include "command/SelectionFromOptions.h"
#include "synth/AddedHarmonic.h"
#include "synth/FineValue.h"
#include "synth/MultitonePlan.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"

namespace tessimar::command {
namespace {

// Writes a finished CommandOptions back out as one shell-ready command line. ReproducingCommand
// takes the start frequencies from StartInputsFor and appends each option through its local add,
// which quotes values with ShellWord. Common options are written whatever their value, while a
// signal's own parameters appear only where they differ from the value that means "not given". The
// word tables are indexed by enum value, so their order must follow the enums.
constexpr const char* kRangeWords[] = {"wide", "hf", "speech", "lf", "custom"};
constexpr const char* kWaveformWords[] = {"sine", "square", "triangle", "sawtooth"};
constexpr const char* kChannelWords[] = {"in-phase", "180", "independent", "90"};

// The word at the enum's numeric value; a value past the end of the table gives the first word
// instead of reading outside it.
template <std::size_t N, class E>
const char* Word(const char* const (&words)[N], E value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? words[index] : words[0];
}

// An --f1/--f2 of whole hertz with its thousandths ("1000.25" of 1000 and 250).
std::string FineFrequencyText(const ParsedFrequency& whole, int32_t millis) {
  // Widened to 64 bits before the multiplication, since thousandths of a hertz pass the 32-bit
  // limit from about 2.1 MHz.
  return ScaledDecimalText(int64_t{whole.hz} * kFrequencyMillisPerHz + millis, 3);
}

// The shortest text that reads back as the same double.
std::string ShortestDouble(double v) {
  // Ample for the shortest form of a double, so the result is not checked for lack of room.
  // to_chars ignores the locale and writes no null, hence the length from r.ptr.
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// The measurement multitone's options that differ from its defaults.
template <class Add>
void AddMultitoneWords(const MultitonePlan& plan, Add& add) {
  // A default-constructed plan is the yardstick, so a plan left untouched adds no words.
  const MultitonePlan standard;
  if (plan.spacing != standard.spacing) {
    constexpr const char* kSpacingWords[] = {"third-octave", "octave", "decade:", "linear"};
    std::string word = Word(kSpacingWords, plan.spacing);
    // The table's word ends in a colon to take the number: perDecade 10 gives "decade:10".
    if (plan.spacing == ToneSpacing::kPerDecade) word += std::to_string(plan.perDecade);
    add("--spacing", word);
  }
  if (plan.spacing == ToneSpacing::kLinear && plan.count != standard.count) {
    add("--count", std::to_string(plan.count));
  }
  if (plan.fromHz != standard.fromHz) add("--from", ShortestDouble(plan.fromHz));
  if (plan.toHz != standard.toHz) add("--to", ShortestDouble(plan.toHz));
  if (plan.length != standard.length) add("--length", std::to_string(plan.length));
  if (plan.level != standard.level) {
    constexpr const char* kLevelWords[] = {"peak", "tone", "rms"};
    add("--level-sets", Word(kLevelWords, plan.level));
  }
}

}  // namespace

std::string ShellWord(std::string_view text) {
  // Empty text counts as not plain: without quotes the shell would drop the word altogether.
  bool plain = !text.empty();
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("_./:=+-@%,").find(c) != std::string_view::npos;
    if (!ok) plain = false;
  }
  if (plain) return std::string(text);
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes the quotes, adds an escaped
      // quote and opens them again.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ReproducingCommand(const CommandOptions& o, std::string_view file) {
  const StartInputs start = StartInputsFor(o);
  const SpeedTraits* speed = FindSpeed(o.speedMode);
  std::string line = "tessimar export " + ShellWord(file);
  // An empty value makes a bare switch such as --markers. The option name goes in unquoted, so it
  // must be a plain word.
  auto add = [&line](std::string_view option, std::string_view value = {}) {
    line += ' ';
    line += option;
    if (!value.empty()) {
      line += ' ';
      line += ShellWord(value);
    }
  };
  add("--speed", speed != nullptr ? speed->shortForm : std::string_view(o.speedText));
  // kNone has no word of its own and is written as "wide"; --f1 and --f2 below carry the actual
  // frequencies.
  add("--range",
      o.rangeIndex == FrequencyRange::kNone ? kRangeWords[0] : Word(kRangeWords, o.rangeIndex));
  // Written even when they come from the range, so the line does not depend on the range's table.
  add("--f1", FineFrequencyText(start.f1, o.f1Millis));
  add("--f2", FineFrequencyText(start.f2, o.f2Millis));
  add("--sweep", o.sweepLinear ? "linear" : "log");
  add("--waveform", Word(kWaveformWords, o.waveform));
  // A test signal's own parameters, where they were given (the signal's defaults otherwise).
  if (o.tones[0] != 0 || o.tones[1] != 0) {
    add("--tones", std::to_string(o.tones[0]) + "," + std::to_string(o.tones[1]));
  }
  // Narrowed to double first: the text reads back as that double, not as every digit of the long
  // double.
  if (o.ratio != 0.0L) add("--ratio", ShortestDouble(static_cast<double>(o.ratio)));
  if (!o.bursts.empty()) {
    std::string list;
    for (const double hz : o.bursts) {
      if (!list.empty()) list += ',';
      list += ShortestDouble(hz);
    }
    add("--bursts", list);
  }
  AddMultitoneWords(o.multitone, add);
  if (o.noiseFrames != 0) add("--length", std::to_string(o.noiseFrames));
  // The upper edge alone tells whether a band was given; 0 there stands for the default band.
  if (o.noiseBand[1] != 0.0) {
    add("--band", ShortestDouble(o.noiseBand[0]) + "-" + ShortestDouble(o.noiseBand[1]));
  }
  // These two have no value that means "not given", so the speed decides whether they are written.
  if (o.speedMode == kSyncSweep || o.speedMode == kLinearSweep) {
    add("--sweep-seconds", ShortestDouble(o.sweepSeconds));
    add("--lead-in", ShortestDouble(o.leadIn));
  }
  if (o.harmonics) add("--harmonics", HarmonicsText(*o.harmonics));
  if (o.duty != 0.0) add("--duty", ShortestDouble(o.duty));
  if (o.burstCycles != 0.0) add("--cycles", ShortestDouble(o.burstCycles));
  // Tests for presence, not for zero: a gap of 0 s is written, while an absent one leaves the
  // default of 1 s.
  if (o.burstGapSeconds) add("--gap", ShortestDouble(*o.burstGapSeconds));
  if (o.burstRectangular) add("--window", "rect");
  if (!o.toneList.empty()) {
    std::string list;
    for (const int32_t hz : o.toneList) {
      if (!list.empty()) list += ',';
      list += std::to_string(hz);
    }
    add("--tones", list);
  }
  if (!o.toneAmplitudes.empty()) {
    std::string list;
    for (const double a : o.toneAmplitudes) {
      if (!list.empty()) list += ',';
      list += ShortestDouble(a);
    }
    add("--ratio", list);
  }
  add("--channels", Word(kChannelWords, o.channels));
  // Whole dB in the default format; hundredths of a dB where the format allows them.
  const bool fine = AllowsFineValues(o.format);
  add("--left-level",
      fine ? ScaledDecimalText(o.leftLevelHundredths, 2) : std::to_string(o.leftLevel));
  add("--right-level",
      fine ? ScaledDecimalText(o.rightLevelHundredths, 2) : std::to_string(o.rightLevel));
  // Levels given in volts or dBu are written as the dB below full scale they resolved to, so the
  // command needs no calibration; an RMS level says so.
  if (o.levelRms) add("--level-is", "rms");
  // The level above is still written for a channel that is off, so removing this switch brings the
  // channel back at its level.
  if (!o.leftOn) add("--left-off");
  if (!o.rightOn) add("--right-off");
  // The clamped duration, not durationGiven.
  add("--duration", std::to_string(o.durationSeconds));
  add("--steps", std::to_string(o.steps));
  add(o.declick ? "--declick" : "--no-declick");
  add(o.trigger ? "--trigger" : "--no-trigger");
  if (!IsDefaultFormat(o.format)) {
    // All four words of another format; the default format's lines name none.
    add("--rate", std::to_string(o.format.sampleRate));
    add("--format", EncodingName(o.format.encoding));
    add("--oscillator", OscillatorName(o.format.oscillator));
    add("--dither", DitherName(o.format.dither));
  }
  // Presence decides here too, so a seed of 0 is kept.
  if (o.seed) add("--seed", std::to_string(*o.seed));
  if (o.seconds) add("--seconds", ShortestDouble(*o.seconds));
  if (o.markers) add("--markers");
  // Either option switches stepping on when the line is read, so both must stay out while it is
  // off.
  if (o.phaseStepping) {
    add("--phase-step", std::to_string(o.phaseStep));
    add("--phase-period", std::to_string(o.phasePeriod));
  }
  if (o.describe) add("--describe");
  return line;
}

}  // namespace tessimar::command
