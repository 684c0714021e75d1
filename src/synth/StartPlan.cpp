/*
 * Turns the user's start settings into checked values, then copies them into the generator in
 * separate steps. CheckStart parses both frequency texts, tests them against the mode's traits
 * and, in a slow mode, fits the step plan to the buffer, all without touching the generator. The
 * Apply functions write the result, so a caller can show a problem or warnings in between. A
 * refused check carries no plan, which makes ApplyStartPlan do nothing.
 */
#include "synth/StartPlan.h"

#include <algorithm>

#include "synth/DecimalText.h"
#include "synth/Generator.h"
#include "synth/SampleFormat.h"
#include "synth/SettingsDefaults.h"
#include "synth/SpeedMode.h"

namespace tessimar {
namespace {

constexpr int32_t kMinStepMillisWithoutWarning = 100;

// What a start needs of a frequency field: a problem text, or empty.
std::string FieldProblem(std::string_view name, const ParsedFrequency& f) {
  // The range test comes first because hz stays 0 for such a number and would otherwise be
  // reported as below 1 Hz.
  std::string text(name);
  if (f.outOfRange) return text + " is out of range";
  if (f.hz < 1) return text + " must be at least 1 Hz";
  return {};
}

}  // namespace

// The sign is not judged here: "-5" parses to -5 and is refused later by FrequencyProblem if the
// mode uses the field.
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

// Reports one problem at a time, F1 before F2. An unknown code passes, as it has no fields to
// check.
std::string FrequencyProblem(uint8_t speedMode, const ParsedFrequency& f1,
                             const ParsedFrequency& f2) {
  const SpeedTraits* speed = FindSpeed(speedMode);
  if (speed == nullptr) return {};
  if (speed->usesF1) {
    if (std::string problem = FieldProblem("F1", f1); !problem.empty()) return problem;
  }
  if (speed->usesF2) return FieldProblem("F2", f2);
  return {};
}

// With 60 s and 20 steps, a step would last 3000 ms, or 132300 frames, more than the 57330 that
// fit. The step becomes 1300 ms and the count 60000 / 1300 = 46, so the sweep runs 59.8 s.
// stepWarningShown silences the messages but not this correction.
SlowPlan CheckSlowPlan(int32_t stepCount, int32_t durationSeconds, bool stepWarningShown) {
  const int32_t seconds =
      std::clamp(durationSeconds, defaults::kMinSweepSeconds, defaults::kMaxSweepSeconds);
  const int32_t count = stepCount < 1 ? 1 : stepCount;
  const int32_t total = seconds * 1000;  // ms
  SlowPlan plan;
  plan.stepCount = count;
  plan.stepMillis = total / count;
  plan.warnTooShort = !stepWarningShown && plan.stepMillis < kMinStepMillisWithoutWarning;
  // Widened to 64 bits because one step over 3600 s gives 3600000 x 44100, which overflows 32.
  const int64_t frames = static_cast<int64_t>(plan.stepMillis) * kSampleRate / 1000;
  if (frames > kBufferFrames) {
    plan.stepMillis = kBufferFrames * 1000 / kSampleRate;  // 1300
    plan.stepCount = total / plan.stepMillis;
    plan.warnTooLong = !stepWarningShown;
  }
  return plan;
}

void SetStartPhases(Generator& g, int32_t channelItem) {
  g.run.leftPhase = 0;
  g.run.rightPhase = channelItem == kChannels90 ? kQuarterCycle : 0;
}

StartCheck CheckStart(uint8_t speedMode, int32_t stepCount, std::string_view f1Text,
                      std::string_view f2Text, int32_t durationSeconds, bool stepWarningShown) {
  StartCheck check;
  check.f1 = ParseFrequencyText(f1Text, kF1Fallback);
  check.f2 = ParseFrequencyText(f2Text, kF2Fallback);
  check.problem = FrequencyProblem(speedMode, check.f1, check.f2);
  // Returning here leaves slowPlan false, so the default plan with its zero step count is never
  // applied.
  if (!check.problem.empty() || !IsSlowMode(speedMode)) return check;
  check.slowPlan = true;
  check.plan = CheckSlowPlan(stepCount, durationSeconds, stepWarningShown);
  if (check.plan.warnTooShort) {
    check.warnings.push_back({std::string(kTooShortCaption), std::string(kTooShortText)});
  }
  if (check.plan.warnTooLong) {
    check.warnings.push_back({std::string(kTooLongCaption),
                              std::string(kTooLongText) + std::to_string(check.plan.stepCount)});
  }
  return check;
}

void ApplyStartFrequencies(Generator& g, const StartCheck& check) {
  g.selection.f1 = check.f1.hz;
  g.selection.f2 = check.f2.hz;
}

void ApplyStartPlan(Generator& g, const StartCheck& check) {
  if (!check.slowPlan) return;
  g.selection.stepCount = check.plan.stepCount;
  g.selection.stepMillis = check.plan.stepMillis;
}

// Clearing stopping matters because RefillStepBuffer submits nothing while it is set.
void ApplyStartState(Generator& g, bool markers, int32_t channelItem) {
  g.selection.markersEnabled = markers;
  SetStartPhases(g, channelItem);
  g.run.stopping = false;
}

}  // namespace tessimar
