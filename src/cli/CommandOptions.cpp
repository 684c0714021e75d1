#include "cli/CommandOptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "buildinfo/BuildInfo.h"
#include "cli/UsageError.h"
#include "synth/Captions.h"
#include "synth/FrequencyRange.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/ManualFrequency.h"
#include "synth/Noise.h"
#include "synth/StartPlan.h"

namespace tessimar::cli {
namespace {

// Largest --seconds whose data still fits the 32-bit RIFF sizes (4 GiB less the headers).
constexpr double kMaxSeconds = 24000.0;

std::string RangeText(int32_t hz) { return std::to_string(hz); }

void RangeFrequencies(const CommandOptions& o, int32_t& f1, int32_t& f2) {
  if (o.rangeIndex == kCustomRange) {
    f1 = defaults::kUserF1;
    f2 = defaults::kUserF2;
  } else if (o.rangeIndex >= 0 && o.rangeIndex < static_cast<int32_t>(kFrequencyRanges.size())) {
    f1 = kFrequencyRanges[static_cast<std::size_t>(o.rangeIndex)].f1;
    f2 = kFrequencyRanges[static_cast<std::size_t>(o.rangeIndex)].f2;
  } else {
    f1 = kNoRangeF1;
    f2 = kNoRangeF2;
  }
}

// An option that takes one word of a fixed list and stores the word's value.
void AddChoice(CLI::App& app, const std::string& name, int32_t& target,
               std::vector<std::pair<std::string, int32_t>> words, const std::string& help) {
  std::vector<std::string> names;
  std::string typeName;
  for (const auto& [word, value] : words) {
    names.push_back(word);
    typeName += (typeName.empty() ? "" : "|") + word;
  }
  app.add_option_function<std::string>(
         name,
         [&target, words](const std::string& given) {
           for (const auto& [word, value] : words) {
             if (word == given) target = value;
           }
         },
         help)
      ->check(CLI::IsMember(names).description(""))
      ->type_name(typeName);
}

// A number check whose message reads like the option's help: "at least 2", "0 to 24000".
CLI::Validator NumberAtLeast(long long least) {
  return CLI::Validator(
      [least](std::string& text) -> std::string {
        long long v = 0;
        if (!CLI::detail::lexical_cast(text, v) || v < least) {
          return "must be a whole number of at least " + std::to_string(least) + ", not " + text;
        }
        return {};
      },
      "");
}

CLI::Validator SecondsUpTo(double most) {
  return CLI::Validator(
      [most](std::string& text) -> std::string {
        double v = 0;
        if (!CLI::detail::lexical_cast(text, v) || !(v >= 0.0 && v <= most)) {
          return "must be 0 to " + std::to_string(static_cast<long long>(most)) + " seconds, not " +
                 text;
        }
        return {};
      },
      "");
}

}  // namespace

void AddCommandOptions(CLI::App& app, CommandOptions& o) {
  std::string items;
  std::string shortForms;
  for (const SpeedTraits& speed : kSpeedModes) {
    items += (items.empty() ? "\"" : ", \"") + std::string(speed.item) + "\"";
    shortForms += (shortForms.empty() ? "" : ", ") + std::string(speed.shortForm);
  }
  const std::string speedHelp = "sweep speed: an item text (" + items + ") or " + shortForms;
  app.add_option("--speed", o.speedText, speedHelp)->type_name("TEXT")->capture_default_str();

  AddChoice(app, "--range", o.rangeIndex,
            {{"wide", 0}, {"hf", 1}, {"speech", 2}, {"lf", 3}, {"custom", 4}},
            "frequency range: wide 20..20000 Hz, hf 1000..15000, speech 300..3000 (default), "
            "lf 50..1000, custom 200..4000");
  app.add_option_function<std::string>(
         "--f1", [&o](const std::string& v) { o.f1Text = v; },
         "start frequency text in Hz, read as the F1 field (not an integer: 150)")
      ->type_name("TEXT");
  app.add_option_function<std::string>(
         "--f2", [&o](const std::string& v) { o.f2Text = v; },
         "end frequency text in Hz, read as the F2 field (not an integer: 300)")
      ->type_name("TEXT");
  AddChoice(app, "--sweep", o.sweepMode, {{"linear", 0}, {"log", 1}}, "sweep mode (default log)");
  AddChoice(app, "--waveform", o.waveform, {{"sine", 0}, {"square", 1}}, "waveform (default sine)");
  AddChoice(app, "--channels", o.channels,
            {{"in-phase", 0}, {"180", 1}, {"independent", 2}, {"90", 3}},
            "how the channels relate (default in-phase); 90: right a quarter cycle ahead");
  app.add_option_function<int32_t>(
         "--left-level", [&o](const int32_t& v) { o.leftLevelOption = v; },
         "left level in dB below full scale, 0..41 (default 20); outside independent it sets "
         "both channels")
      ->check(CLI::Range(0, defaults::kLevelSteps))
      ->type_name("DB");
  app.add_option_function<int32_t>(
         "--right-level", [&o](const int32_t& v) { o.rightLevelOption = v; },
         "right level in dB below full scale, 0..41 (default 20); outside independent it sets "
         "both channels")
      ->check(CLI::Range(0, defaults::kLevelSteps))
      ->type_name("DB");
  app.add_flag_function(
      "--left-off", [&o](std::int64_t) { o.leftOn = false; },
      "switch the left channel off (silent)");
  app.add_flag_function(
      "--right-off", [&o](std::int64_t) { o.rightOn = false; },
      "switch the right channel off (silent)");
  app.add_option("--duration", o.durationSeconds,
                 "slow sweep duration in seconds, clamped to 5..3600 (default 45)")
      ->type_name("S");
  app.add_option("--steps", o.steps,
                 "steps of a slow sweep before the plan check (default 180; at least 2, at most "
                 "the duration in ms); also the manual bars' range")
      ->check(NumberAtLeast(2))
      ->type_name("N");
  app.add_flag_callback(
      "--declick", [&o] { o.declick = true; }, "fade fast sweeps in and out (the default)");
  app.add_flag_callback(
      "--no-declick", [&o] { o.declick = false; }, "no fades (wins over --declick)");
  app.add_flag_callback(
      "--trigger", [&o] { o.trigger = true; },
      "loud 2 kHz burst on the right channel ahead of each fast sweep, for an "
      "oscilloscope's trigger");
  app.add_flag_callback(
      "--no-trigger", [&o] { o.trigger = false; }, "no burst (the default; wins over --trigger)");
  app.add_option_function<uint64_t>(
         "--seed", [&o](const uint64_t& v) { o.seed = v; },
         "white-noise seed, for a repeatable file (default: from the clock)")
      ->type_name("N");
  app.add_option_function<double>(
         "--seconds", [&o](const double& v) { o.seconds = v; },
         "render S seconds of what playing puts out (looped block repeated, steps streamed, "
         "markers and phase steps included)")
      ->check(SecondsUpTo(kMaxSeconds))
      ->type_name("S");
  app.add_flag("--markers", o.markers, "half-octave markers: a silent step at each new band");
  app.add_option_function<int32_t>(
         "--phase-step",
         [&o](const int32_t& v) {
           o.phaseStep = v;
           o.phaseStepping = true;
         },
         "phase stepping on: both channels jump by DEG degrees, 0..180 (default 6)")
      ->check(CLI::Range(defaults::kMinPhaseStep, defaults::kMaxPhaseStep))
      ->type_name("DEG");
  app.add_option_function<int32_t>(
         "--phase-period",
         [&o](const int32_t& v) {
           o.phasePeriod = v;
           o.phaseStepping = true;
         },
         "phase stepping on: a step every S seconds of played audio, 5..300 (default 30)")
      ->check(CLI::Range(defaults::kMinPhaseStepPeriod, defaults::kMaxPhaseStepPeriod))
      ->type_name("S");
}

void AddPlayOptions(CLI::App& app, CommandOptions& o) {
  app.add_option("--device", o.device,
                 "the output device: an id or a name that \"tessimar devices\" lists (default: "
                 "the system's default output)")
      ->type_name("ID|NAME");
}

std::string FinishCommandOptions(CommandOptions& o) {
  const std::optional<uint8_t> code = SpeedModeFromName(o.speedText);
  if (!code) return "--speed: unknown sweep speed \"" + o.speedText + "\"";
  o.speedMode = *code;

  if (o.channels == kChannelsIndependent) {
    if (o.leftLevelOption) o.leftLevel = *o.leftLevelOption;
    if (o.rightLevelOption) o.rightLevel = *o.rightLevelOption;
  } else {
    // The bars are locked: one level for both channels.
    if (o.leftLevelOption && o.rightLevelOption && *o.leftLevelOption != *o.rightLevelOption) {
      return "--left-level and --right-level differ, but the levels are locked together; give "
             "--channels independent for two levels";
    }
    const std::optional<int32_t> level = o.leftLevelOption ? o.leftLevelOption : o.rightLevelOption;
    if (level) o.leftLevel = o.rightLevel = *level;
  }

  o.durationSeconds =
      std::clamp(o.durationSeconds, defaults::kMinSweepSeconds, defaults::kMaxSweepSeconds);
  if (IsSlowMode(o.speedMode) &&
      static_cast<int64_t>(o.steps) > int64_t{o.durationSeconds} * 1000) {
    return "--steps: " + std::to_string(o.steps) + " steps do not fit " +
           std::to_string(o.durationSeconds) + " s (at most one step per millisecond)";
  }
  return {};
}

std::optional<int> ParseSubcommand(const char* command, const char* description, int argc,
                                   char** argv, CommandOptions& options, std::string* file) {
  CLI::App app{description, command};
  app.set_version_flag("--version",
                       std::string(buildinfo::kProductName) + " " + buildinfo::kFileVersion);
  if (file != nullptr) {
    app.add_option("FILE", *file, "the .wav file to write (replaced only once complete)")
        ->required()
        ->type_name("FILE");
  }
  AddCommandOptions(app, options);
  if (file == nullptr) AddPlayOptions(app, options);  // play has no FILE
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(command, e.what());
  }
  if (std::string problem = FinishCommandOptions(options); !problem.empty()) {
    return UsageError(command, problem);
  }
  return std::nullopt;
}

std::string ParseCommandLine(const std::string& line, CommandOptions& options) {
  CLI::App app{"tessimar"};
  AddCommandOptions(app, options);
  try {
    app.parse(line, false);
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  return FinishCommandOptions(options);
}

void SetUpGenerator(const CommandOptions& o, Generator& g, ManualBars& bars) {
  g.selection.userF1 = defaults::kUserF1;
  g.selection.userF2 = defaults::kUserF2;
  g.selection.rangeIndex = static_cast<uint8_t>(o.rangeIndex);
  RangeFrequencies(o, g.selection.f1, g.selection.f2);
  g.selection.sweepLinear = o.sweepMode == 0 ? 1 : 0;
  g.selection.channelMode = static_cast<uint8_t>(o.channels);
  g.selection.waveform = o.waveform;
  g.leftTableValid = false;
  g.rightTableValid = false;
  g.selection.leftGain = o.leftOn ? LevelToGain(o.leftLevel) : 0.0L;
  g.selection.rightGain = o.rightOn ? LevelToGain(o.rightLevel) : 0.0L;
  g.selection.declick = o.declick;
  g.selection.trigger = o.trigger;
  g.selection.markersEnabled = false;
  g.selection.speedMode = o.speedMode;
  g.selection.stepCount = o.steps;

  // Choosing a sweep speed puts both manual bars at Max, which stands for f1; "Manual" first
  // gives them the range 1..stepCount.
  if (o.speedMode == kManual) {
    bars.SetUp(g.selection.stepCount);
  } else {
    bars.left.position = bars.left.max;
    bars.right.position = bars.right.max;
  }
  g.run.leftFrequency = g.run.rightFrequency = g.selection.f1;
  g.run.nudgeDirection = 2;

  if (o.seed) SeedProgramNoise(*o.seed);
}

output::OfflineSettings StartSettings(const CommandOptions& o) {
  output::OfflineSettings start;
  int32_t rangeF1 = 0;
  int32_t rangeF2 = 0;
  RangeFrequencies(o, rangeF1, rangeF2);
  start.f1Text = o.f1Text.value_or(RangeText(rangeF1));
  start.f2Text = o.f2Text.value_or(RangeText(rangeF2));
  start.durationSeconds = o.durationSeconds;
  start.markers = o.markers;
  start.channelItem = o.channels;
  start.phaseStepping = o.phaseStepping;
  start.phaseStepDegrees = o.phaseStep;
  start.phaseStepPeriodSeconds = o.phasePeriod;
  return start;
}

std::string StartProblemUsage(std::string_view problem, const output::OfflineSettings& start) {
  const bool aboutF2 = problem.rfind("F2", 0) == 0;
  return std::string(aboutF2 ? "--f2: " : "--f1: ") + std::string(problem) + " (\"" +
         (aboutF2 ? start.f2Text : start.f1Text) + "\")";
}

StartCheck StartOnePass(const CommandOptions& o, Generator& g, std::string& usage) {
  const output::OfflineSettings start = StartSettings(o);
  StartCheck check = CheckStart(g.selection.speedMode, g.selection.stepCount, start.f1Text,
                                start.f2Text, start.durationSeconds, false);
  usage.clear();
  if (!check.problem.empty()) {
    usage = StartProblemUsage(check.problem, start);
    return check;
  }
  ApplyStartFrequencies(g, check);
  ApplyStartPlan(g, check);
  ApplyStartState(g, start.markers, start.channelItem);
  return check;
}

std::string FormatWarning(std::string_view caption, std::string_view body) {
  return std::string(caption) + ": " + ShownLineBreaks(body, "\n  ");
}

}  // namespace tessimar::cli
