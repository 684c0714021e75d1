// SPDX-License-Identifier: GPL-3.0-or-later
// What a start works out before it opens the device: the frequency texts, the refusal of
// frequencies that cannot be played, the slow-sweep plan check and the start phases.
#include "synth/StartPlan.h"

#include <gtest/gtest.h>

#include <string>

#include "synth/Generator.h"
#include "synth/SampleFormat.h"
#include "synth/SpeedMode.h"

namespace tessimar {
namespace {

TEST(ParseFrequencyText, WholeTextAsASignedInteger) {
  struct Case {
    const char* text;
    int32_t fallback;
    int32_t hz;
    // Text that is not a whole number takes the caller's fallback, while a number too large for 32
    // bits sets outOfRange and does not fall back. The two flags are never both set in these
    // cases.
    bool fellBack;
    bool outOfRange;
  };
  // Leading spaces and a sign are accepted, but anything after the digits, even one space, makes
  // the text fall back. The limits are those of int32_t: 2147483647 parses and 2147483648 is out
  // of range.
  const Case cases[] = {
      {" 42", kF1Fallback, 42, false, false},
      {"42", kF1Fallback, 42, false, false},
      {"  -5", kF1Fallback, -5, false, false},
      {"+7", kF1Fallback, 7, false, false},
      {"0", kF1Fallback, 0, false, false},
      {"abc", kF1Fallback, 150, true, false},
      {"", kF2Fallback, 300, true, false},
      {"   ", kF2Fallback, 300, true, false},
      {"-", kF2Fallback, 300, true, false},
      {"12x", kF1Fallback, 150, true, false},
      {"42 ", kF1Fallback, 150, true, false},
      {"4 2", kF1Fallback, 150, true, false},
      {"1.5", kF1Fallback, 150, true, false},
      {"2147483647", kF1Fallback, 2147483647, false, false},
      {"-2147483648", kF1Fallback, INT32_MIN, false, false},
      {"2147483648", kF1Fallback, 0, false, true},
      {"99999999999", kF1Fallback, 0, false, true},
      {"-99999999999999999999999", kF2Fallback, 0, false, true},
  };
  for (const Case& c : cases) {
    const ParsedFrequency p = ParseFrequencyText(c.text, c.fallback);
    EXPECT_EQ(p.fellBack, c.fellBack) << '"' << c.text << '"';
    EXPECT_EQ(p.outOfRange, c.outOfRange) << '"' << c.text << '"';
    // The frequency is not compared for out-of-range text, so the 0 in those rows is only a filler
    // and promises nothing about hz.
    if (!c.outOfRange) {
      EXPECT_EQ(p.hz, c.hz) << '"' << c.text << '"';
    }
  }
}

TEST(FrequencyProblem, RefusesWhatTheModeWouldPlay) {
  const ParsedFrequency ok{1000, false, false};
  const ParsedFrequency one{1, false, false};
  const ParsedFrequency zero{0, false, false};
  const ParsedFrequency negative{-20, false, false};
  const ParsedFrequency huge{0, false, true};
  const ParsedFrequency fallback{150, true, false};
  struct Case {
    SpeedMode mode;
    ParsedFrequency f1, f2;
    std::string problem;
  };
  const Case cases[] = {
      {kFastStepped, ok, ok, ""},
      {kSlow, one, one, ""},
      {kFastSmooth, fallback, ok, ""},
      {kFastStepped, zero, ok, "F1 must be at least 1 Hz"},
      {kSlowLoop, ok, negative, "F2 must be at least 1 Hz"},
      {kManual, huge, ok, "F1 is out of range"},
      {kSlow, ok, huge, "F2 is out of range"},
      {kSlow, zero, huge, "F1 must be at least 1 Hz"},  // F1 first
      {kNoSweep, ok, zero, ""},                         // F2 unused
      {kNoSweep, zero, ok, "F1 must be at least 1 Hz"},
      {kNoSweep, huge, ok, "F1 is out of range"},
      {kWhiteNoise, zero, huge, ""},
      {kPinkNoise, huge, negative, ""},
      {kImpulse, negative, zero, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrequencyProblem(c.mode, c.f1, c.f2), c.problem) << static_cast<int>(c.mode);
  }
}

TEST(CheckSlowPlan, StepLengthWarningsAndRaisedCount) {
  struct Case {
    int32_t steps;
    int32_t seconds;
    // True when a warning has already been shown. It silences both flags but must not change the
    // resulting count or length.
    bool warned;
    SlowPlan plan;
  };
  // The length is the duration in ms divided by the steps, truncated: 45000 div 180 = 250 and 5000
  // div 180 = 27. A step may last 1300 ms at most. Past that the count is raised instead: 3600 s
  // over 180 steps would be 20000 ms each, so it becomes 3600000 div 1300 = 2769 steps of 1300 ms.
  const Case cases[] = {
      {180, 45, false, {180, 250, false, false}},
      {180, 5, false, {180, 27, true, false}},
      {180, 5, true, {180, 27, false, false}},  // warnings are shown once per run of starts
      {180, 3600, false, {2769, 1300, false, true}},
      {180, 3600, true, {2769, 1300, false, false}},
      {2769, 45, false, {2769, 16, true, false}},       // the raised count is kept later
      {1000, 1300, false, {1000, 1300, false, false}},  // 57330 frames: just fits
      {1000, 1301, false, {1000, 1300, false, true}},   // 1301 ms: raised (1301000 div 1300)
      {180, 0, false, {180, 27, true, false}},          // duration clamped to 5 s
      {180, -40, false, {180, 27, true, false}},
      {180, 1000000, false, {2769, 1300, false, true}},  // clamped to 3600 s
      {0, 45, false, {34, 1300, false, true}},           // a count below 1 counts as 1
  };
  for (const Case& c : cases) {
    const SlowPlan p = CheckSlowPlan(c.steps, c.seconds, c.warned);
    EXPECT_EQ(p.stepCount, c.plan.stepCount) << c.steps << " " << c.seconds;
    EXPECT_EQ(p.stepMillis, c.plan.stepMillis) << c.steps << " " << c.seconds;
    EXPECT_EQ(p.warnTooShort, c.plan.warnTooShort) << c.steps << " " << c.seconds;
    EXPECT_EQ(p.warnTooLong, c.plan.warnTooLong) << c.steps << " " << c.seconds;
    // However the plan is adjusted, one step has to fit in a buffer; 1300 ms is exactly 57330
    // frames. The product is taken in 64 bits because an uncapped length such as 3600000 ms would
    // overflow 32, and the check would then be meaningless.
    EXPECT_LE(static_cast<int64_t>(p.stepMillis) * kSampleRate / 1000, kBufferFrames);
    EXPECT_GE(p.stepCount, 1);
  }
}

TEST(SetStartPhases, RightChannelAQuarterAheadOnlyInQuarterTurnMode) {
  Generator g;
  for (const int32_t item : {0, 1, 2, 3, -1}) {
    g.selection.channelMode = ChannelModeOfItem(item);
    SetPhases(g.run, 123, 456);
    SetStartPhases(g);
    EXPECT_EQ(g.run.leftPhase, 0u);
    EXPECT_EQ(g.run.rightPhase, item == 3 ? 0x10000000u : 0u) << item;
    // The precise oscillator's phases start at the same points of the cycle.
    EXPECT_EQ(g.run.leftPhase64, 0u);
    EXPECT_EQ(g.run.rightPhase64, item == 3 ? uint64_t{1} << 62 : 0u) << item;
  }
}

// The whole plan as every start makes it: what it refuses, the plan check, its warnings.
TEST(Plan, ParsesRefusesPlansAndWarns) {
  struct Case {
    SpeedMode mode;
    const char* f1;
    const char* f2;
    int32_t duration;
    bool warningShown;
    StartPurpose purpose;
    const char* problem;  // "" accepted
    bool slowPlan;
    int32_t stepCount;  // after the plan check (the request is 180)
    int32_t stepMillis;
    std::size_t warnings;
  };
  constexpr StartPurpose kPlay = StartPurpose::kPlay;
  constexpr StartPurpose kOnePass = StartPurpose::kOnePass;
  const Case cases[] = {
      {kSlow, "300", "3000", 45, false, kPlay, "", true, 180, 250, 0},
      {kSlow, "0", "3000", 45, false, kPlay, "F1 must be at least 1 Hz", false, 180, 1, 0},
      {kSlowLoop, "300", "-1", 45, false, kPlay, "F2 must be at least 1 Hz", false, 180, 1, 0},
      {kSlow, "300", "3000", 5, false, kPlay, "", true, 180, 27, 1},
      {kSlow, "300", "3000", 5, true, kPlay, "", true, 180, 27, 0},
      {kSlowLoop, "300", "3000", 3600, false, kOnePass, "", true, 2769, 1300, 1},
      {kManual, "x", "", 3600, false, kPlay, "", false, 180, 1, 0},  // fallbacks, no plan
      {kWhiteNoise, "0", "0", 45, false, kOnePass, "", false, 180, 1, 0},
      // A steady tone plays until it is stopped: it has no pass, whatever its frequencies.
      {kNoSweep, "1000", "0", 45, false, kOnePass, kNoPassText.data(), false, 180, 1, 0},
      {kManual, "0", "0", 45, false, kOnePass, kNoPassText.data(), false, 180, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.f1) + " " + c.f2 + " mode " +
                 std::to_string(static_cast<int>(c.mode)));
    Selection s;
    s.speedMode = c.mode;
    s.stepCount = 180;
    s.stepMillis = 1;
    StartInputs in;
    in.f1 = ParseFrequencyText(c.f1, kF1Fallback);
    in.f2 = ParseFrequencyText(c.f2, kF2Fallback);
    in.durationSeconds = c.duration;
    in.stepWarningShown = c.warningShown;
    in.markers = true;
    const StartPlan plan = Plan(s, in, c.purpose);
    EXPECT_EQ(plan.problem, c.problem);
    EXPECT_EQ(plan.slowPlan, c.slowPlan);
    EXPECT_EQ(plan.warnings.size(), c.warnings);
    // The frequencies as parsed are the plan's, refused or not; the rest of the selection stays.
    EXPECT_EQ(plan.selection.f1, in.f1.hz);
    EXPECT_EQ(plan.selection.f2, in.f2.hz);
    EXPECT_EQ(plan.selection.stepCount, c.stepCount);
    EXPECT_EQ(plan.selection.stepMillis, c.stepMillis);
    EXPECT_EQ(plan.selection.speedMode, c.mode);
  }
  // A number beyond 32 bits is refused, and the selection holds 0 for it.
  Selection s;
  s.speedMode = kNoSweep;
  StartInputs huge;
  huge.f1 = ParseFrequencyText("99999999999", kF1Fallback);
  huge.f2 = ParsedFrequency::Of(300);
  const StartPlan outOfRange = Plan(s, huge);
  EXPECT_EQ(outOfRange.problem, "F1 is out of range");
  EXPECT_EQ(outOfRange.selection.f1, 0);
  // A format that cannot be made is refused after the frequencies.
  s.format.sampleRate = 22050;
  const StartPlan badRate =
      Plan(s, StartInputs{.f1 = ParsedFrequency::Of(1000), .f2 = ParsedFrequency::Of(2000)});
  EXPECT_EQ(badRate.problem, FormatProblem(s.format));
  EXPECT_FALSE(badRate.problem.empty());
  // The too-long warning names the raised count.
  Selection slow;
  slow.speedMode = kSlow;
  const StartPlan tooLong = Plan(slow, StartInputs{.f1 = ParsedFrequency::Of(300),
                                                   .f2 = ParsedFrequency::Of(3000),
                                                   .durationSeconds = 3600});
  ASSERT_EQ(tooLong.warnings.size(), 1u);
  EXPECT_EQ(tooLong.warnings[0].caption, kTooLongCaption);
  std::string tooLongText(kTooLongText);
  tooLongText += "2769";  // appended, not "+": GCC 12 at -O2 sees a false bounds fault in that
  EXPECT_EQ(tooLong.warnings[0].text, tooLongText);

  // Applied: the selection, the start phases of its channel relation, stopping cleared.
  Generator g;
  g.run.stopping = true;
  StartPlan plan = tooLong;
  plan.selection.channelMode = ChannelMode::k90;
  plan.selection.markersEnabled = true;
  ApplyStart(g, plan);
  EXPECT_TRUE(g.selection.markersEnabled);
  EXPECT_EQ(g.selection.stepCount, 2769);
  EXPECT_EQ(g.run.rightPhase, kQuarterCycle);
  EXPECT_FALSE(g.run.stopping);
}

}  // namespace
}  // namespace tessimar
