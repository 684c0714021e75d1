// SPDX-License-Identifier: GPL-3.0-or-later
// The shared options: what they parse to, the checks across options, and the generator they set
// up, against the first-run window and Start's rules.
#include "cli/CommandOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command/SelectionFromOptions.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/ManualFrequency.h"
#include "synth/SampleFormat.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar::cli {
namespace {

// Parses a command line (shell quoting) into options; returns the usage problem, or "".
std::string Parse(const std::string& line, CommandOptions& o) { return ParseCommandLine(line, o); }

// Feeds command lines as text through the parser and compares what comes out: option values,
// refusal texts and, in many tests, the generator they set up. Parse covers the first stage alone;
// Start goes on to the generator, the plan and its application, and keeps each stage's result in a
// Started. A refusal ends the path early, in problem when the parser made it and in usage when the
// plan did, so check these before relying on g or plan. Where a table of cases is walked, the
// command line is printed with a failure.
struct Started {
  CommandOptions options;
  Generator g;
  ManualBars bars;
  StartPlan plan;
  std::string problem;
  std::string usage;  // the start's refusal, as `tessimar export` reports it
};

// The whole command-line path of `tessimar export` up to the point where the file would be
// written: one pass, or what playing puts out when --seconds is given.
void Start(const std::string& line, Started& s) {
  s.problem = Parse(line, s.options);
  if (!s.problem.empty()) return;
  command::SetUpGenerator(s.options, s.g, s.bars);
  // The purpose decides whether a signal without an end is allowed: as one pass a steady tone is
  // refused, with --seconds it is planned as playing.
  s.plan = Plan(s.g.selection, command::StartInputsFor(s.options),
                s.options.seconds ? StartPurpose::kPlay : StartPurpose::kOnePass);
  if (!s.plan.problem.empty()) {
    s.usage = StartProblemUsage(s.plan.problem, s.options);
    return;
  }
  // Reached only with an accepted plan; the checks on run phases, step count and step length read
  // the generator after this.
  ApplyStart(s.g, s.plan);
}

TEST(CommandOptions, NoOptionsGiveTheFirstRunWindow) {
  Started s;
  Start("", s);
  ASSERT_EQ(s.problem, "");
  const Generator& g = s.g;
  EXPECT_EQ(g.selection.speedMode, kFastSmooth);
  EXPECT_EQ(g.selection.rangeIndex, FrequencyRange::kSpeech);
  EXPECT_EQ(g.selection.f1, 300);
  EXPECT_EQ(g.selection.f2, 3000);
  // The pair that --range custom selects, kept beside the speech range that is in force.
  EXPECT_EQ(g.selection.userF1, 200);
  EXPECT_EQ(g.selection.userF2, 4000);
  EXPECT_FALSE(g.selection.sweepLinear);
  EXPECT_EQ(g.selection.channelMode, ChannelMode::kInPhase);
  EXPECT_EQ(g.selection.waveform, Waveform::kSine);
  EXPECT_EQ(g.selection.leftGain, LevelToGain(20));
  EXPECT_EQ(g.selection.rightGain, LevelToGain(20));
  EXPECT_TRUE(g.selection.declick);
  EXPECT_FALSE(g.selection.trigger);
  EXPECT_FALSE(g.selection.markersEnabled);
  EXPECT_FALSE(g.leftTableValid);
  EXPECT_FALSE(g.rightTableValid);
  // With the default 45 s this gives 45000 / 180 = 250 ms a step, the length the slow cases
  // expect.
  EXPECT_EQ(g.selection.stepCount, 180);
  EXPECT_EQ(g.run.nudgeDirection, 2);
  EXPECT_EQ(g.run.leftPhase, 0u);
  EXPECT_EQ(g.run.rightPhase, 0u);
  EXPECT_TRUE(s.plan.warnings.empty());
  EXPECT_FALSE(s.options.phaseStepping);
  // Both values are set even while stepping is off, so a command line that gives only one of the
  // two options gets the other from here.
  EXPECT_EQ(s.options.phaseStep, 6);
  EXPECT_EQ(s.options.phasePeriod, 30);
}

TEST(CommandOptions, SpeedByItemTextOrShortForm) {
  const struct {
    const char* args;
    std::optional<SpeedMode> code;  // nullopt: refused
  } cases[] = {
      {"--speed 'Fast (smooth)'", kFastSmooth},
      {"--speed fast-smooth", kFastSmooth},
      {"--speed 'Fast (stepped)'", kFastStepped},
      {"--speed fast-stepped", kFastStepped},
      {"--speed Slow", kSlow},
      {"--speed slow", kSlow},
      {"--speed 'Slow - loop'", kSlowLoop},
      {"--speed slow-loop", kSlowLoop},
      {"--speed Manual", kManual},
      {"--speed manual", kManual},
      {"--speed 'White noise'", kWhiteNoise},
      {"--speed white", kWhiteNoise},
      {"--speed 'Pink noise'", kPinkNoise},
      {"--speed pink", kPinkNoise},
      {"--speed Impulse", kImpulse},
      {"--speed impulse", kImpulse},
      {"--speed 'No sweep'", kNoSweep},
      {"--speed no-sweep", kNoSweep},
      {"--speed 'fast (smooth)'", std::nullopt},
      {"--speed 'Slow '", std::nullopt},
      {"--speed 'Slow-loop'", std::nullopt},
      {"--speed Fast", std::nullopt},
      {"--speed ''", std::nullopt},
  };
  // Each form is matched whole and case counts: 'Slow' and 'slow' are both listed, but 'fast
  // (smooth)' is not, 'Slow ' has a blank too many and 'Slow-loop' mixes the two spellings.
  for (const auto& c : cases) {
    CommandOptions o;
    const std::string problem = Parse(c.args, o);
    if (!c.code) {
      // Only the option's name is looked for, so the rest of the message may change without
      // touching this table.
      EXPECT_NE(problem.find("--speed"), std::string::npos) << c.args << ": " << problem;
    } else {
      EXPECT_EQ(problem, "") << c.args;
      EXPECT_EQ(o.speedMode, *c.code) << c.args;
    }
  }
}

TEST(CommandOptions, RangesSetFrequenciesAndFieldTexts) {
  const struct {
    const char* args;
    int32_t f1, f2;
  } cases[] = {
      {"--range wide", 20, 20000},
      {"--range hf", 1000, 15000},
      {"--range speech", 300, 3000},
      {"--range lf", 50, 1000},
      {"--range custom", 200, 4000},
      {"--range lf --f1 440", 440, 1000},
      {"--range wide --f2 880", 20, 880},
      // Start's reading of the texts: blanks around the number and signs.
      {"--f1 ' 440' --f2 '+900'", 440, 900},
      {"--f1 '440 ' --f2 '\t 900\t '", 440, 900},
  };
  // A frequency option replaces its own end of the range and leaves the other: lf is 50 to 1000,
  // so with --f1 440 it becomes 440 to 1000. The rows without --range start from speech and
  // replace both ends.
  for (const auto& c : cases) {
    Started s;
    Start(c.args, s);
    ASSERT_EQ(s.problem, "") << c.args;
    ASSERT_EQ(s.usage, "") << c.args;
    EXPECT_EQ(s.g.selection.f1, c.f1) << c.args;
    EXPECT_EQ(s.g.selection.f2, c.f2) << c.args;
  }
}

// The window falls back to 150/300 Hz for such texts; the command line refuses them, naming
// the option, the text and the accepted range.
TEST(CommandOptions, FrequenciesThatAreNotWholeNumbersAreRefused) {
  // The text is quoted as given, blanks included. The hint about fractions belongs to 1000.5
  // alone, a well-formed decimal that another format would take; 1k gets the plain message. In the
  // row with a good --f1, the message names --f2.
  const struct {
    const char* args;
    const char* usage;
  } cases[] = {
      {"--f1 abc", "--f1: \"abc\" is not a whole number of Hz (1 to 2147483647)"},
      {"--f1 1000.5",
       "--f1: \"1000.5\" is not a whole number of Hz (1 to 2147483647); fractions of a hertz "
       "need another output format (--rate, --format or --oscillator)"},
      {"--f1 1k", "--f1: \"1k\" is not a whole number of Hz (1 to 2147483647)"},
      {"--f2 ' '", "--f2: \" \" is not a whole number of Hz (1 to 2147483647)"},
      {"--f2 '4 4'", "--f2: \"4 4\" is not a whole number of Hz (1 to 2147483647)"},
      {"--f1 440 --f2 -", "--f2: \"-\" is not a whole number of Hz (1 to 2147483647)"},
  };
  for (const auto& c : cases) {
    CommandOptions o;
    EXPECT_EQ(Parse(c.args, o), c.usage) << c.args;
  }
}

// Outside the default format: levels in 0.01 dB steps (or signed with a unit) to 120 dB and
// frequencies with three decimals; inside it, the whole values as ever. A refusal names the option
// and why.
TEST(CommandOptions, OutputFormatsAllowFineLevelsAndFrequencies) {
  // The undithered 16-bit limit works out as 20 log10(65534) = 96.33 dB, so 96.3 passes and 96.4
  // does not; with TPDF dither the same oscillator takes 120.
  const struct {
    const char* args;
    const char* usage;  // "" when accepted
    // The whole hertz, with the fraction kept apart in f1Millis: 1000.25 gives "1000" and 250,
    // 440.5 gives "440" and 500. A null skips the check.
    const char* f1Text;
    int32_t f1Millis;
    // Hundredths of a dB below full scale, so 20.5 dB is 2050 and a signed -20.25dBFS is 2025.
    // Accepted rows without a level expect the default, 2000.
    int32_t leftHundredths;
    // Outside independent channels one level serves both sides, so --left-level alone fills both
    // columns. The independent rows differ: 0.5 V against 1 V is 6.02 dB down, 602, while -6dBV
    // against the same 1 V is exactly 600.
    int32_t rightHundredths;
  } cases[] = {
      {"--rate 96000 --format s24 --f1 1000.25 --left-level 20.5", "", "1000", 250, 2050, 2050},
      {"--oscillator precise --f1 ' 31.125 ' --left-level 96.3", "", "31", 125, 9630, 9630},
      // Undithered 16-bit stops where a tone's peak would round to 0 (20 log10(32767 / 0.5)).
      {"--oscillator precise --left-level 96.4",
       "--left-level: 96.4 dB is outside 0 to 96.3 dB below full scale (deeper is silence in 16 "
       "bits; 24-bit, float or TPDF dither go to 120 dB)",
       nullptr, 0, 0, 0},
      {"--oscillator precise --dither tpdf --left-level 120", "", nullptr, 0, 12000, 12000},
      {"--format s24 --left-level 120", "", nullptr, 0, 12000, 12000},
      {"--format f32 --channels independent --left-level 0.1 --right-level 99.9", "", nullptr, 0,
       10, 9990},
      {"--rate 48000 --f1 440", "", "440", 0, 2000, 2000},
      {"--left-level 41", "", nullptr, 0, 4100, 4100},
      {"--left-level 20.5",
       "--left-level: 20.5 dB: 0.01 dB steps need another output format than "
       "44.1 kHz 16-bit (whole dB there)",
       nullptr, 0, 0, 0},
      {"--left-level 42",
       "--left-level: 42 dB is outside 0 to 41 dB below full scale (down to "
       "120 dB with another output format)",
       nullptr, 0, 0, 0},
      {"--format s24 --right-level 120.1",
       "--right-level: 120.1 dB is outside 0 to 120 dB below full scale", nullptr, 0, 0, 0},
      {"--format s24 --left-level 20.555",
       "--left-level: \"20.555\" is not a level of 0 to 120 dB below full scale (in 0.01 dB "
       "steps)",
       nullptr, 0, 0, 0},
      {"--format s24 --left-level 20.01", "", nullptr, 0, 2001, 2001},
      // Units: signed, with a calibration for the voltages (0.775 V x 10^(-10/20) / 1.228 V is
      // -14.00 dBFS; 0.5 V / 1 V is -6.02 dBFS).
      {"--format s24 --left-level -20.25dBFS", "", nullptr, 0, 2025, 2025},
      {"--format s24 --calibration 1.228V --left-level -10dBu", "", nullptr, 0, 1400, 1400},
      {"--format f32 --calibration 1V --channels independent --left-level 0.5V --right-level "
       "-6dBV",
       "", nullptr, 0, 602, 600},
      {"--left-level -20dBFS", "", nullptr, 0, 2000, 2000},
      {"--left-level -20dBu",
       "--left-level: \"-20dBu\" needs --calibration V to be a level: "
       "dBu, dBV and volts are reckoned from the RMS voltage the output measures for a "
       "full-scale sine (e.g. --calibration 1.228V)",
       nullptr, 0, 0, 0},
      {"--left-level -20.5dBFS",
       "--left-level: \"-20.5dBFS\": 20.5 dB: 0.01 dB steps need another output format than "
       "44.1 kHz 16-bit (whole dB there)",
       nullptr, 0, 0, 0},
      {"--format s24 --f1 1000.2505",
       "--f1: \"1000.2505\" is not a frequency in Hz with at most three decimals", nullptr, 0, 0,
       0},
      {"--dither tpdf",
       "--dither: dither needs the precise oscillator: the table's samples are "
       "16-bit already",
       nullptr, 0, 0, 0},
      {"--dither tpdf --oscillator precise --format s24",
       "--dither: dither applies to 16-bit output only, not s24", nullptr, 0, 0, 0},
      {"--rate 96000 --phase-step 10 --f1 440.5", "", "440", 500, 2000, 2000},
      {"--format f32 --describe --left-level 99.9", "", nullptr, 0, 9990, 9990},
      {"--rate 96000 --format s24 --oscillator precise --signal ccif --tones 19000,20000.5",
       "--tones: must be two whole frequencies F1,F2 in Hz, 1 <= F1 < F2 <= 22049, not "
       "19000,20000.5",
       nullptr, 0, 0, 0},

  };
  for (const auto& c : cases) {
    CommandOptions o;
    const std::string usage = Parse(c.args, o);
    EXPECT_EQ(usage, c.usage) << c.args;
    // The numbers in a refused row are fillers: what a refused parse leaves in the options is not
    // checked.
    if (!usage.empty()) continue;
    if (c.f1Text != nullptr) {
      EXPECT_EQ(o.f1Text.value_or(""), c.f1Text) << c.args;
    }
    EXPECT_EQ(o.f1Millis, c.f1Millis) << c.args;
    EXPECT_EQ(o.leftLevelHundredths, c.leftHundredths) << c.args;
    EXPECT_EQ(o.rightLevelHundredths, c.rightHundredths) << c.args;
  }
  for (const char* refused :
       {"--rate 22050", "--format s32", "--oscillator exact", "--dither rpdf"}) {
    CommandOptions o;
    EXPECT_NE(Parse(refused, o), "") << refused;
  }
}

// Only the frequencies the speed sounds, and only above 22050 Hz.
TEST(CommandOptions, AliasWarningsNameTheFrequencyHeard) {
  const struct {
    const char* args;
    // The expected tone is the input mirrored at half the rate, 44100 - f: 25000 is heard as
    // 19100, 40000 as 4100 and 22051 as 22049. 22050 itself draws no warning.
    std::vector<std::string> lines;
  } cases[] = {
      {"--speed no-sweep --f1 25000",
       {"--f1 25000 Hz is above 22050 Hz (half the sample rate) and is heard as 19100 Hz"}},
      {"--speed no-sweep --f1 40000 --f2 30000",
       {"--f1 40000 Hz is above 22050 Hz (half the sample rate) and is heard as 4100 Hz"}},
      {"--speed slow --f1 100 --f2 30000",
       {"--f2 30000 Hz is above 22050 Hz (half the sample rate) and is heard as 14100 Hz"}},
      {"--range wide --f1 22050 --f2 22051",
       {"--f2 22051 Hz is above 22050 Hz (half the sample rate) and is heard as 22049 Hz"}},
      {"--range wide", {}},
      {"--speed white --f1 30000 --f2 30000", {}},
  };
  for (const auto& c : cases) {
    CommandOptions o;
    // Such a frequency is accepted by the parser; the warning is separate and refuses nothing.
    ASSERT_EQ(Parse(c.args, o), "") << c.args;
    EXPECT_EQ(AliasWarnings(o), c.lines) << c.args;
  }
}

TEST(CommandOptions, SwitchesAndChoices) {
  const struct {
    const char* args;
    // Declick starts on and trigger off, so the row with both forms of each switch proves the no-
    // form wins whichever way the default lies.
    bool declick, trigger, sweepLinear;
    Waveform waveform;
    ChannelMode channelMode;
  } cases[] = {
      {"", true, false, false, Waveform::kSine, ChannelMode::kInPhase},
      {"--no-declick --trigger", false, true, false, Waveform::kSine, ChannelMode::kInPhase},
      // The no- form wins.
      {"--no-declick --declick --trigger --no-trigger", false, false, false, Waveform::kSine,
       ChannelMode::kInPhase},
      {"--sweep linear --waveform square --channels 180", true, false, true, Waveform::kSquare,
       ChannelMode::k180},
      {"--sweep log --waveform sine --channels independent", true, false, false, Waveform::kSine,
       ChannelMode::kIndependent},
      {"--channels 90", true, false, false, Waveform::kSine, ChannelMode::k90},
      {"--waveform triangle", true, false, false, Waveform::kTriangle, ChannelMode::kInPhase},
      {"--waveform sawtooth", true, false, false, Waveform::kSawtooth, ChannelMode::kInPhase},
  };
  for (const auto& c : cases) {
    Started s;
    Start(c.args, s);
    ASSERT_EQ(s.problem, "") << c.args;
    EXPECT_EQ(s.g.selection.declick, c.declick) << c.args;
    EXPECT_EQ(s.g.selection.trigger, c.trigger) << c.args;
    EXPECT_EQ(s.g.selection.sweepLinear, c.sweepLinear) << c.args;
    EXPECT_EQ(s.g.selection.waveform, c.waveform) << c.args;
    EXPECT_EQ(s.g.selection.channelMode, c.channelMode) << c.args;
  }
  // Near misses: unlike --speed, these options do not take the capitalised form, and 270 is not
  // among the channel choices.
  for (const char* bad :
       {"--sweep Linear", "--waveform Triangle", "--channels 270", "--range Wide"}) {
    CommandOptions o;
    EXPECT_NE(Parse(bad, o), "") << bad;
  }
}

// A steady tone's refusal without --seconds: it has no pass to write, and the message asks for
// the seconds to render instead.
std::string NoPassUsage(const std::string& speed) {
  // The speed is named in its short form even when the command line used the item text: 'No sweep'
  // is reported as no-sweep.
  return "--speed " + speed + ": " + std::string(kNoPassText) +
         "; give --seconds S to write S seconds of it";
}

// A frequency given is refused below 1 Hz or beyond 32 bits whatever the speed; a steady tone
// without --seconds is then refused for its missing pass.
TEST(CommandOptions, FrequenciesGivenAreCheckedWhateverTheSpeed) {
  // 2147483648 is one more than a signed 32-bit value holds, hence out of range, while 0.5 at
  // --rate 96000 is well formed but still under 1 Hz. Several rows give a bad frequency that the
  // signal does not even sound, such as --f2 with no-sweep.
  const struct {
    const char* args;
    std::string problem;  // the parse's refusal ("" accepted)
    std::string usage;    // the start's refusal ("" accepted)
  } cases[] = {
      {"--f1 0", "--f1: F1 must be at least 1 Hz (\"0\")", ""},
      {"--f1 -3", "--f1: F1 must be at least 1 Hz (\"-3\")", ""},
      {"--f1 99999999999", "--f1: F1 is out of range (\"99999999999\")", ""},
      {"--f2 0", "--f2: F2 must be at least 1 Hz (\"0\")", ""},
      {"--speed slow --f2 2147483648", "--f2: F2 is out of range (\"2147483648\")", ""},
      {"--speed no-sweep --f2 0 --seconds 1", "--f2: F2 must be at least 1 Hz (\"0\")", ""},
      {"--speed no-sweep --f2 -5 --seconds 1", "--f2: F2 must be at least 1 Hz (\"-5\")", ""},
      {"--speed no-sweep --f1 0 --seconds 1", "--f1: F1 must be at least 1 Hz (\"0\")", ""},
      {"--speed manual --f2 0 --seconds 1", "--f2: F2 must be at least 1 Hz (\"0\")", ""},
      {"--speed white --f1 0", "--f1: F1 must be at least 1 Hz (\"0\")", ""},
      {"--speed impulse --f2 0", "--f2: F2 must be at least 1 Hz (\"0\")", ""},
      {"--signal smpte --f2 0", "--f2: F2 must be at least 1 Hz (\"0\")", ""},
      {"--speed impulse --f1 99999999999", "--f1: F1 is out of range (\"99999999999\")", ""},
      {"--rate 96000 --f1 0.5", "--f1: F1 must be at least 1 Hz (\"0.5\")", ""},
      {"--speed no-sweep --f2 1", "", NoPassUsage("no-sweep")},
      {"--speed manual --f1 440", "", NoPassUsage("manual")},
      {"--speed 'No sweep' --f1 440", "", NoPassUsage("no-sweep")},
      {"--speed white --f1 1 --f2 1", "", ""},
      {"--f1 1 --f2 1", "", ""},
  };
  for (const auto& c : cases) {
    Started s;
    Start(c.args, s);
    // At most one of the two texts is filled: after a refused parse Start returns before it plans,
    // so usage must then be empty.
    EXPECT_EQ(s.problem, c.problem) << c.args;
    EXPECT_EQ(s.usage, c.usage) << c.args;
  }
}

// Numbers are read as decimal only: CLI11's own reading takes "0x10" (and "010" as octal 8) for
// integers and strtold's hexadecimal floats for reals; an empty value is no number either.
TEST(CommandOptions, NumbersAreDecimalOnly) {
  // Integers also refuse an exponent, so --duration 1e1 is here, while --seconds 1e1 is a real and
  // is accepted below. In a pair one bad member is enough, as in 20,inf, to refuse the whole
  // option.
  for (const char* bad :
       {"--duration 0x10", "--duration ''", "--duration 1e1", "--steps 0x10", "--steps ''",
        "--steps 0b11", "--seconds 0x10", "--seconds 0x1p4", "--seconds ''", "--seconds inf",
        "--seconds nan", "--phase-step 0x10", "--phase-step ''", "--phase-period 0x10",
        "--signal smpte --tones 0x3c,7000", "--signal smpte --ratio 0x4",
        "--signal bursts --bursts 0x20", "--signal bursts --bursts 20,inf"}) {
    CommandOptions o;
    EXPECT_NE(Parse(bad, o), "") << bad;
  }
  const struct {
    const char* args;
    // 010 is 10, not octal 8, and a plus sign and surrounding blanks are allowed. -5 parses and is
    // raised to the 5 s minimum; 45 is the default.
    int32_t duration;
    int32_t steps;
    // -1 stands for no --seconds given, matching value_or below.
    double seconds;
    int32_t phasePeriod;
  } good[] = {
      {"--speed slow --duration 010 --steps 020", 10, 20, -1, 30},
      {"--speed slow --duration '  60 ' --steps +90", 60, 90, -1, 30},
      {"--duration -5 --seconds 1e1", 5, 180, 10, 30},
      {"--seconds .5 --phase-period 010", 45, 180, 0.5, 10},
      {"--seconds 2. --phase-period ' 7'", 45, 180, 2, 7},
  };
  for (const auto& c : good) {
    CommandOptions o;
    ASSERT_EQ(Parse(c.args, o), "") << c.args;
    EXPECT_EQ(o.durationSeconds, c.duration) << c.args;
    EXPECT_EQ(o.steps, c.steps) << c.args;
    EXPECT_EQ(o.seconds.value_or(-1), c.seconds) << c.args;
    EXPECT_EQ(o.phasePeriod, c.phasePeriod) << c.args;
  }
}

TEST(CommandOptions, LevelsLockedOutsideIndependent) {
  const struct {
    const char* args;
    bool refused;
    // Expected gains, compared exactly and not within a tolerance; 0 dB is 1.0 and a channel
    // switched off is 0.
    long double left, right;
  } cases[] = {
      {"--left-level 5", false, LevelToGain(5), LevelToGain(5)},
      {"--right-level 7", false, LevelToGain(7), LevelToGain(7)},
      {"--left-level 3 --right-level 3", false, LevelToGain(3), LevelToGain(3)},
      {"--left-level 3 --right-level 4", true, 0, 0},
      {"--channels 180 --left-level 0 --right-level 41", true, 0, 0},
      {"--channels independent --left-level 3", false, LevelToGain(3), LevelToGain(20)},
      {"--channels independent --right-level 41", false, LevelToGain(20), LevelToGain(41)},
      {"--channels independent --left-level 0 --right-level 41", false, 1.0L, LevelToGain(41)},
      {"--left-off", false, 0.0L, LevelToGain(20)},
      {"--right-off --left-level 0", false, 1.0L, 0.0L},
      {"--left-level 42", true, 0, 0},
      {"--left-level -1", true, 0, 0},
      {"--right-level=-1", true, 0, 0},
  };
  // Outside independent channels the two levels are one: a single option sets both, two equal ones
  // agree, two different ones are refused. With independent channels the side not named keeps 20
  // dB. Switching a side off touches only that side, even when the levels are tied.
  for (const auto& c : cases) {
    Started s;
    Start(c.args, s);
    if (c.refused) {
      EXPECT_NE(s.problem, "") << c.args;
      continue;
    }
    ASSERT_EQ(s.problem, "") << c.args;
    EXPECT_EQ(s.g.selection.leftGain, c.left) << c.args;
    EXPECT_EQ(s.g.selection.rightGain, c.right) << c.args;
  }
  CommandOptions o;
  // The message has to point to the option that would allow two different levels.
  EXPECT_NE(Parse("--left-level 3 --right-level 4", o).find("--channels independent"),
            std::string::npos);
}

TEST(CommandOptions, SlowPlanCheckAndItsWarnings) {
  const struct {
    const char* args;
    // For the slow speeds the step length is the duration over the step count, truncated and
    // capped at 1300 ms. 234 s over 180 steps is exactly 1300 and draws no warning, 235 s gives
    // 1305 and does; 5 s gives 5000 / 180 = 27. At the cap the count is worked out afresh: 3600000
    // / 1300 = 2769, but 235000 / 1300 is still 180.
    int32_t stepCount, stepMillis;
    const char* warning;  // caption of the one warning, or nullptr
  } cases[] = {
      {"--speed slow", 180, 250, nullptr},
      {"--speed slow --duration 5", 180, 27, "Sweep too short or too many steps"},
      {"--speed slow --duration 3600", 2769, 1300, "Sweep too long or too few steps"},
      {"--speed slow-loop --duration 234 --steps 180", 180, 1300, nullptr},
      {"--speed slow --duration 235 --steps 180", 180, 1300, "Sweep too long or too few steps"},
      {"--speed slow --duration 1 --steps 180", 180, 27, "Sweep too short or too many steps"},
      {"--speed slow --duration 99999", 2769, 1300, "Sweep too long or too few steps"},
      {"--speed slow --duration 45 --steps 90", 90, 500, nullptr},
      // No plan check outside slow (a steady tone is written with --seconds).
      {"--speed manual --duration 3600 --seconds 1", 180, 250, nullptr},
  };
  // Durations are first held to 5 to 3600 s, so 1 s behaves as 5 s and 99999 s as 3600 s.
  for (const auto& c : cases) {
    Started s;
    Start(c.args, s);
    ASSERT_EQ(s.problem, "") << c.args;
    ASSERT_EQ(s.usage, "") << c.args;
    EXPECT_EQ(s.g.selection.stepMillis, c.stepMillis) << c.args;
    EXPECT_EQ(s.g.selection.stepCount, c.stepCount) << c.args;
    if (c.warning) {
      ASSERT_EQ(s.plan.warnings.size(), 1u) << c.args;
      EXPECT_EQ(s.plan.warnings[0].caption, c.warning);
    } else {
      EXPECT_TRUE(s.plan.warnings.empty()) << c.args;
    }
  }
  Started s;
  Start("--speed slow --duration 3600", s);
  ASSERT_EQ(s.plan.warnings.size(), 1u);
  EXPECT_EQ(FormatWarning(s.plan.warnings[0].caption, s.plan.warnings[0].text),
            "Sweep too long or too few steps: Using you requested values results in steps that "
            "exceed 1.3 seconds - outside the program's range.\n  Number of steps will be "
            "increased to 2769");
  // The file's data: 2769 steps of 57330 frames, 4 bytes each.
  SourceOptions onePass;
  onePass.onePass = true;
  const SignalSource pass(s.g, &s.bars, onePass);
  // 1300 ms at 44100 Hz are 57330 frames a step; 2769 x 57330 x 4 = 634987080 bytes. The size is
  // known from the source alone, with no sample asked for here.
  EXPECT_EQ(pass.endFrame() * pass.bytesPerFrame(), 634987080);
}

TEST(CommandOptions, StepsAgainstTheDuration) {
  // The upper limit follows from the duration at one step a millisecond: 5 s allow 5000 steps and
  // 5001 are too many. The lower limit is 2. Only the parse runs here, so a warning about the step
  // length plays no part.
  const struct {
    const char* args;
    bool refused;
  } cases[] = {
      {"--steps 2", false},
      {"--steps 1", true},
      {"--steps 0", true},
      {"--steps x", true},
      {"--speed slow --duration 5 --steps 5000", false},
      {"--speed slow --duration 5 --steps 5001", true},
      {"--speed slow --duration 1 --steps 5000", false},  // clamped to 5 s first
      {"--speed manual --steps 100000", false},           // no plan, no duration limit
  };
  for (const auto& c : cases) {
    CommandOptions o;
    const std::string problem = Parse(c.args, o);
    EXPECT_EQ(!problem.empty(), c.refused) << c.args << ": " << problem;
    if (c.refused) {
      // The refusal must name --steps even where the duration is half the cause.
      EXPECT_NE(problem.find("--steps"), std::string::npos) << problem;
    }
  }
}

TEST(CommandOptions, StartPhasesMarkersAndPhaseStepping) {
  for (const char* channels : {"in-phase", "180", "independent", "90"}) {
    Started s;
    Start(std::string("--markers --channels ") + channels, s);
    ASSERT_EQ(s.problem, "");
    EXPECT_TRUE(s.g.selection.markersEnabled);
    EXPECT_EQ(s.g.run.leftPhase, 0u);
    // Only 90 starts the right channel at a quarter cycle; 180 starts at 0 like in-phase, so the
    // opposition must not be looked for in the start phases.
    EXPECT_EQ(s.g.run.rightPhase, std::string(channels) == "90" ? kQuarterCycle : 0u) << channels;
    // The precise oscillator's phase: a quarter of its 2^64 cycle.
    EXPECT_EQ(s.g.run.leftPhase64, 0u);
    EXPECT_EQ(s.g.run.rightPhase64, std::string(channels) == "90" ? uint64_t{1} << 62 : 0u)
        << channels;
  }
  // Off unless asked for; on, the signal's own clock takes the degrees and the period.
  CommandOptions none;
  ASSERT_EQ(Parse("", none), "");
  EXPECT_FALSE(command::PhaseSteppingFor(none).enabled);
  CommandOptions o;
  // Either option alone switches stepping on; the one not given keeps its default, here 6 degrees,
  // and 30 s in the --phase-step case below.
  ASSERT_EQ(Parse("--phase-period 10", o), "");
  EXPECT_TRUE(o.phaseStepping);
  EXPECT_EQ(o.phaseStep, 6);
  EXPECT_EQ(o.phasePeriod, 10);
  const PhaseStepping clock = command::PhaseSteppingFor(o);
  EXPECT_TRUE(clock.enabled);
  EXPECT_EQ(clock.degrees, 6);
  EXPECT_EQ(clock.periodSeconds, 10);
  CommandOptions p;
  // Zero degrees is a valid step and still enables the stepping, so enabled must not be derived
  // from the value.
  ASSERT_EQ(Parse("--phase-step 0", p), "");
  EXPECT_TRUE(p.phaseStepping);
  EXPECT_EQ(p.phaseStep, 0);
  EXPECT_EQ(command::PhaseSteppingFor(p).periodSeconds, 30);
  // Steps of 181 and -1 degrees and periods of 4 and 301 s are outside the accepted ranges.
  for (const char* bad :
       {"--phase-step 181", "--phase-step -1", "--phase-period 4", "--phase-period 301"}) {
    CommandOptions q;
    EXPECT_NE(Parse(bad, q), "") << bad;
  }
}

// "Manual" sets the bars up as choosing it does: range 1..stepCount at Max, which plays f1.
TEST(CommandOptions, ManualBarsStartAtF1) {
  Started s;
  // A steady tone has no pass, so without --seconds the plan would refuse this line and leave the
  // generator unstarted.
  Start("--speed manual --steps 50 --range wide --seconds 1", s);
  ASSERT_EQ(s.problem, "");
  ASSERT_EQ(s.usage, "");
  // The bars span the step numbers, so --steps 50 makes 50 the top; the top position stands for
  // f1, 20 Hz in the wide range, which both channels must show.
  EXPECT_EQ(s.bars.left.min, 1);
  EXPECT_EQ(s.bars.left.max, 50);
  EXPECT_EQ(s.bars.left.position, 50);
  EXPECT_EQ(s.bars.right.position, 50);
  SourceOptions playing;
  playing.pauseInStream = true;
  playing.phaseStepping = command::PhaseSteppingFor(s.options);
  const SignalSource source(s.g, &s.bars, playing);
  EXPECT_EQ(s.g.run.leftFrequency, 20.0L);
  EXPECT_EQ(s.g.run.rightFrequency, 20.0L);
}

}  // namespace
}  // namespace tessimar::cli
