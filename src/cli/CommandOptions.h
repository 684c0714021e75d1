#pragma once
// The options `tessimar export` and `tessimar play` share, and the generator they describe.
//
// Every option defaults to what a freshly opened window shows on a first run (nothing stored):
// speech range, log sweep, "Fast (smooth)", sine, in phase, both channels on at -20 dB, de-click
// on, trigger off, 45 s slow sweeps of 180 steps, no markers, phase stepping off (6 degrees every
// 30 s once switched on).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/OfflineRun.h"
#include "synth/SettingsDefaults.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"

namespace CLI {
class App;
}

namespace tessimar {
struct Generator;
struct StartCheck;
class ManualBars;
}  // namespace tessimar

namespace tessimar::cli {

struct CommandOptions {
  std::string speedText = "Fast (smooth)";  // --speed as given (item text or short form)
  uint8_t speedMode = kFastSmooth;          // its code, set by FinishCommandOptions
  int32_t rangeIndex =
      defaults::kFrequencyRange;              // --range: 0 wide, 1 hf, 2 speech, 3 lf, 4 custom
  std::optional<std::string> f1Text;          // --f1: replaces the range's F1 text, as typed
  std::optional<std::string> f2Text;          // --f2
  int32_t sweepMode = defaults::kSweepMode;   // --sweep: item index, 0 "Linear", 1 "Log"
  int32_t waveform = 0;                       // --waveform: 0 "Sine", 1 "Square"
  int32_t channels = defaults::kChannelItem;  // --channels: item index 0..3
  std::optional<std::string> leftLevelText;   // --left-level as typed: dB below full scale
  std::optional<std::string> rightLevelText;  // --right-level
  std::optional<int32_t> leftLevelOption;     // --left-level in tenths of a dB, once checked
  std::optional<int32_t> rightLevelOption;    // --right-level
  int32_t leftLevel = defaults::kLeftLevel;   // resolved levels in whole dB (lock applied)
  int32_t rightLevel = defaults::kRightLevel;
  // Resolved levels in tenths of a dB: 10 x leftLevel in the default format, finer in others.
  int32_t leftLevelTenths = defaults::kLeftLevel * 10;
  int32_t rightLevelTenths = defaults::kRightLevel * 10;
  // Output format (synth/SignalFormat.h): --rate, --format, --oscillator, --dither.
  SignalFormat format;
  // Thousandths of a hertz of --f1/--f2 beyond the whole hertz their texts keep after the
  // check (formats other than the default only).
  int32_t f1Millis = 0;
  int32_t f2Millis = 0;
  bool leftOn = defaults::kLeftOn;                    // cleared by --left-off
  bool rightOn = defaults::kRightOn;                  // cleared by --right-off
  int32_t durationSeconds = defaults::kSweepSeconds;  // --duration, clamped to 5..3600
  int32_t steps = 180;                                // --steps: step count before the plan check
  bool declick = defaults::kDeclick;                  // --declick / --no-declick
  bool trigger = defaults::kTrigger;                  // --trigger / --no-trigger
  std::optional<uint64_t> seed;              // --seed: white-noise seed; else from the clock
  std::optional<double> seconds;             // --seconds: render playing instead of Save As
  bool markers = defaults::kOctaveMarker;    // --markers (playing only)
  bool phaseStepping = false;                // on when --phase-step or --phase-period is given
  int32_t phaseStep = defaults::kPhaseStep;  // --phase-step, degrees 0..180
  int32_t phasePeriod = defaults::kPhaseStepPeriod;  // --phase-period, seconds 5..300
  bool quiet = false;  // -q/--quiet: no progress, frequency lines or warnings (errors still show)
  bool describe = false;  // --describe: cues, loop and the reproducing command in the file

  // Test signals (synth/TestSignals: TwoToneSignal.h, Multitone.h, ToneBursts.h).
  std::optional<std::string> signal;      // --signal: a test signal's short form; replaces --speed
  std::optional<std::string> tonesText;   // --tones F1,F2 as typed (pairs only)
  std::optional<std::string> ratioText;   // --ratio R as typed (pairs only)
  std::optional<std::string> burstsText;  // --bursts LIST as typed (bursts only)
  std::array<int32_t, 2> tones = {0, 0};  // resolved: Hz, 0 = the signal's own
  long double ratio = 0.0L;               // resolved: 0 = the signal's own
  std::vector<double> bursts;             // resolved: Hz; empty = the standard six

  // Playing only.
  std::string device;  // --device: id or name from `tessimar devices`; empty: the default output
};

// Parses a command's own arguments (argv[0] is its name). Returns nullopt when the run is to go
// on; otherwise the exit status: 0 after --help or --version (their text printed), kExitUsage
// after a usage error (its one line printed on standard error, naming command).
std::optional<int> ParseArguments(CLI::App& app, int argc, char** argv, std::string_view command);

// Adds the shared options to app (a subcommand), storing into options. Range checks that CLI11
// can make (levels, phase step, period, steps >= 2, enum words) fail the parse with a message
// naming the option.
void AddCommandOptions(CLI::App& app, CommandOptions& options);

// Adds the options only `tessimar play` has (--device) to app.
void AddPlayOptions(CLI::App& app, CommandOptions& options);

// The checks that need several options at once, after a successful parse: --f1/--f2 whole
// numbers (blanks around them dropped), the speed text's code, the level lock outside
// "Independent", --steps against the duration, --duration clamping. Returns an empty string when
// fine, else a one-line usage message naming the option.
std::string FinishCommandOptions(CommandOptions& options);

// Parses a whole option line (shell quoting; no program or subcommand name) with the shared
// options and finishes it as FinishCommandOptions does. Returns "" when fine, else the one-line
// usage message. For callers that need no options of their own.
std::string ParseCommandLine(const std::string& line, CommandOptions& options);

// Parses a subcommand's arguments (argv[0] is the subcommand's name) with the shared options,
// -h/--help, -V/--version and, when file is not nullptr, the required FILE argument, then finishes
// them. Returns nullopt when the run is to go on; otherwise the exit status to return: 0 after
// --help or --version (their text printed on standard output), kExitUsage after a usage error (its
// one line printed on standard error). command names the subcommand in messages ("tessimar
// export").
std::optional<int> ParseSubcommand(const char* command, const char* description, int argc,
                                   char** argv, CommandOptions& options, std::string* file);

// A fresh generator as a freshly opened window leaves it, with the options applied: f1, f2 from
// the range (custom 200/4000), sweep mode, channel mode, waveform, gains from LevelToGain (0 for
// a channel switched off), de-click, trigger, speed code, stepCount, nudgeDirection 2, tables
// stale, and the manual bars set up as choosing the speed does (range 1..stepCount in
// "Manual", both at Max). Seeds ProgramNoise when --seed is given.
void SetUpGenerator(const CommandOptions& options, Generator& g, ManualBars& bars);

// The start's inputs as the options give them: F1 and F2 texts (the range's values unless
// --f1/--f2 replaced them), the duration, --markers and the channel relation. The checks on
// them are CheckStart's (synth/StartPlan.h), made by the output run or the one-pass export.
output::OfflineSettings StartSettings(const CommandOptions& options);

// The one-line usage message for a start CheckStart refused: the option it is about, the
// problem and the text given ("--f1: F1 must be at least 1 Hz (\"0\")").
std::string StartProblemUsage(std::string_view problem, const output::OfflineSettings& start);

// The start of a one-pass export (Save As): CheckStart on the options' inputs, then, unless
// refused, f1, f2, the plan, markersEnabled and the start phases applied to g. A refusal's
// usage message goes to usage (else it is cleared); check.warnings are to be shown.
StartCheck StartOnePass(const CommandOptions& options, Generator& g, std::string& usage);

// The frequencies the start will sound that lie above half the sample rate, each as one line
// for standard error: the option, its value and the frequency heard instead ("--f1 25000 Hz is
// above 22050 Hz (half the sample rate) and is heard as 19100 Hz"). Only the frequencies the
// speed uses are looked at; texts that are not integers give nothing.
std::vector<std::string> AliasWarnings(const CommandOptions& options);

// One line per warning for standard error: caption, ": ", then the text with each '\r' shown
// as a line break ("\n" followed by two blanks).
std::string FormatWarning(std::string_view caption, std::string_view text);

}  // namespace tessimar::cli
