// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/StartPlan.h"

#include <algorithm>

#include "synth/DecimalText.h"
#include "synth/Generator.h"
#include "synth/PeriodicNoise.h"
#include "synth/RmsLevel.h"
#include "synth/SampleFormat.h"
#include "synth/SettingsDefaults.h"
#include "synth/SpeedMode.h"

namespace tessimar {
namespace {

// Works out whether a start may go ahead, and with which settings, before the generator is
// touched. Plan copies the selection, puts the parsed frequencies into it and stops at the first
// check that gives a problem text; a slow sweep then has its steps fitted to the buffer by
// CheckSlowPlan. ApplyStart carries the result into the generator without looking at the problem,
// so its caller has to.
constexpr int32_t kMinStepMillisWithoutWarning = 100;

// What a start needs of a frequency field: a problem text, or empty.
std::string FieldProblem(std::string_view name, const ParsedFrequency& f) {
  std::string text(name);
  // Tested first because an out-of-range number leaves hz at 0, which the next test would report
  // as too low.
  if (f.outOfRange) return text + " is out of range";
  if (f.hz < 1) return text + " must be at least 1 Hz";
  return {};
}

}  // namespace

ParsedFrequency ParseFrequencyText(std::string_view text, int32_t fallback) {
  const DecimalInt32 number = ParseDecimalInt32(text);
  ParsedFrequency result;
  switch (number.kind) {
    case DecimalInt32::Kind::kInteger: result.hz = number.value; break;
    case DecimalInt32::Kind::kNotInteger:
      result.hz = fallback;
      result.fellBack = true;
      break;
    case DecimalInt32::Kind::kOutOfRange: result.outOfRange = true; break;
  }
  return result;
}

std::string FrequencyProblem(SpeedMode speedMode, const ParsedFrequency& f1,
                             const ParsedFrequency& f2) {
  const SpeedTraits* speed = FindSpeed(speedMode);
  if (speed == nullptr) return {};
  if (speed->usesF1) {
    if (std::string problem = FieldProblem("F1", f1); !problem.empty()) return problem;
  }
  if (speed->usesF2) return FieldProblem("F2", f2);
  return {};
}

// For example, 45 s in 20 steps gives 2250 ms a step, or 99225 frames at 44.1 kHz. That is more
// than the 57330 of one buffer, so the plan becomes 34 steps of 1300 ms, 44.2 s in all, since the
// division drops the remainder.
SlowPlan CheckSlowPlan(int32_t stepCount, int32_t durationSeconds, bool stepWarningShown) {
  const int32_t seconds =
      std::clamp(durationSeconds, defaults::kMinSweepSeconds, defaults::kMaxSweepSeconds);
  const int32_t count = stepCount < 1 ? 1 : stepCount;
  const int32_t total = seconds * 1000;  // ms
  SlowPlan plan;
  plan.stepCount = count;
  plan.stepMillis = total / count;
  plan.warnTooShort = !stepWarningShown && plan.stepMillis < kMinStepMillisWithoutWarning;
  // Needs 64 bits: a single step of 3600 s is 3,600,000 ms, and its product with the rate passes
  // 32 bits.
  const int64_t frames = static_cast<int64_t>(plan.stepMillis) * kSampleRate / 1000;
  if (frames > kBufferFrames) {
    plan.stepMillis = kBufferFrames * 1000 / kSampleRate;  // 1300
    plan.stepCount = total / plan.stepMillis;
    plan.warnTooLong = !stepWarningShown;
  }
  return plan;
}

std::string StartLevelProblem(const Selection& planned) {
  std::string problem = RmsLevelProblem(planned);
  return problem.empty() ? NoiseLevelProblem(planned) : problem;
}

void SetStartPhases(Generator& g) {
  SetPhases(g.run, 0, g.selection.channelMode == ChannelMode::k90 ? kQuarterCycle : 0);
}

StartPlan Plan(const Selection& s, const StartInputs& in, StartPurpose purpose) {
  StartPlan plan;
  plan.selection = s;
  plan.selection.f1 = in.f1.outOfRange ? 0 : in.f1.hz;
  plan.selection.f2 = in.f2.outOfRange ? 0 : in.f2.hz;
  const SpeedTraits* speed = FindSpeed(s.speedMode);
  if (purpose == StartPurpose::kOnePass && speed != nullptr && speed->kind == SpeedKind::kSteady) {
    plan.problem = kNoPassText;
    return plan;
  }
  plan.problem = FrequencyProblem(s.speedMode, in.f1, in.f2);
  if (plan.problem.empty()) plan.problem = FormatProblem(s.format);
  // Runs on plan.selection rather than s, because only the plan holds the parsed F1 and F2.
  if (plan.problem.empty() && purpose != StartPurpose::kPlayLevelsApart) {
    plan.problem = StartLevelProblem(plan.selection);
  }
  if (!plan.problem.empty() || !IsSlowMode(s.speedMode)) {
    plan.selection.markersEnabled = in.markers;
    return plan;
  }
  plan.slowPlan = true;
  const SlowPlan checked = CheckSlowPlan(s.stepCount, in.durationSeconds, in.stepWarningShown);
  if (checked.warnTooShort) {
    plan.warnings.push_back({std::string(kTooShortCaption), std::string(kTooShortText)});
  }
  if (checked.warnTooLong) {
    plan.warnings.push_back({std::string(kTooLongCaption),
                             std::string(kTooLongText) + std::to_string(checked.stepCount)});
  }
  plan.selection.stepCount = checked.stepCount;
  plan.selection.stepMillis = checked.stepMillis;
  plan.selection.markersEnabled = in.markers;
  return plan;
}

void ApplyStart(Generator& g, const StartPlan& plan) {
  g.selection = plan.selection;
  // Takes the channel mode from g.selection, so the new selection has to be in place first.
  SetStartPhases(g);
  g.run.stopping = false;
}

}  // namespace tessimar
