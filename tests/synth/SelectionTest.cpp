// Mode codes from item texts, the texts shown while running, and copying a selection into a
// state of its own (as an export does).
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "synth/Captions.h"
#include "synth/Generator.h"
#include "synth/Noise.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "synth/ToneTable.h"

namespace tessimar {
namespace {

TEST(SpeedModes, EveryItemAndShortFormHasItsCodeAndNothingElseMatches) {
  struct Case {
    const char* text;
    const char* shortForm;
    uint8_t code;
  };
  for (const Case c : {Case{"Fast (stepped)", "fast-stepped", 0},
                       Case{"Fast (smooth)", "fast-smooth", 1}, Case{"White noise", "white", 2},
                       Case{"Pink noise", "pink", 3}, Case{"Impulse", "impulse", 4},
                       Case{"Slow", "slow", 5}, Case{"Slow - loop", "slow-loop", 6},
                       Case{"Manual", "manual", 7}, Case{"No sweep", "no-sweep", 8}}) {
    EXPECT_EQ(SpeedModeFromItemText(c.text), c.code) << c.text;
    EXPECT_EQ(SpeedModeFromName(c.text), c.code) << c.text;
    EXPECT_EQ(SpeedModeFromName(c.shortForm), c.code) << c.shortForm;
    EXPECT_FALSE(SpeedModeFromItemText(c.shortForm).has_value()) << c.shortForm;
    ASSERT_NE(FindSpeed(c.code), nullptr);
    EXPECT_EQ(FindSpeed(c.code)->item, c.text);
  }
  std::set<uint8_t> codes;
  for (const SpeedTraits& t : kSpeedModes) codes.insert(t.code);
  EXPECT_EQ(codes.size(), kSpeedModes.size());
  for (const char* text : {"", "Slow ", "Slow-loop", "Fast", "No Sweep", "Impulses", "SLOW"}) {
    EXPECT_FALSE(SpeedModeFromName(text).has_value()) << text;
  }
}

// The display order is what the stored SweepSpeed indexes; a row moved would change what every
// stored setting means.
TEST(SpeedModes, DisplayOrderAndTraits) {
  const std::array<const char*, 9> order = {"Fast (smooth)", "Fast (stepped)", "Slow",
                                            "Slow - loop",   "Manual",         "White noise",
                                            "Pink noise",    "Impulse",        "No sweep"};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(kSpeedModes[i].item, order[i]) << i;

  for (const SpeedTraits& t : kSpeedModes) {
    SCOPED_TRACE(std::string(t.item));
    const bool looped = t.kind == SpeedKind::kLooped;
    EXPECT_EQ(IsLoopedMode(t.code), looped);
    EXPECT_EQ(IsSteppedMode(t.code), !looped);
    EXPECT_EQ(looped, t.render != nullptr);
    EXPECT_EQ(!looped, t.advance != nullptr);
    EXPECT_EQ(looped, t.passFrames > 0);
    // F2 is never used without F1; the fast-sweep controls only on a swept block.
    EXPECT_TRUE(t.usesF1 || !t.usesF2);
    EXPECT_TRUE(!t.fastSweep || (looped && t.usesF2));
    EXPECT_TRUE(!t.restartsAfterEnd || t.kind == SpeedKind::kPlanned);
  }
  EXPECT_EQ(FindSpeed(kFastSmooth)->passFrames, 57319);
  EXPECT_EQ(FindSpeed(kFastStepped)->passFrames, 57330);
  EXPECT_TRUE(FindSpeed(kSlowLoop)->restartsAfterEnd);
  EXPECT_FALSE(FindSpeed(kSlow)->restartsAfterEnd);
  EXPECT_TRUE(FindSpeed(kManual)->manualBars);
  EXPECT_FALSE(FindSpeed(kNoSweep)->usesF2);
  EXPECT_FALSE(FindSpeed(kPinkNoise)->usesF1);
}

// A code no row has plays nothing: it is neither looped nor stepped, and the builder renders
// no block for it (it once rendered impulses).
TEST(SpeedModes, UnknownCodePlaysNothing) {
  for (const uint8_t code : {uint8_t{9}, uint8_t{200}, uint8_t{255}}) {
    EXPECT_EQ(FindSpeed(code), nullptr);
    EXPECT_FALSE(IsLoopedMode(code));
    EXPECT_FALSE(IsSteppedMode(code));
    EXPECT_FALSE(IsSlowMode(code));
    Generator g;
    g.speedMode = code;
    g.leftGain = g.rightGain = 1.0L;
    g.f1 = 300;
    g.f2 = 3000;
    g.buffer1[0] = 0;
    EXPECT_EQ(PrepareSignal(g, nullptr), 0);
    EXPECT_EQ(g.buffer1[0], 0);
    EXPECT_EQ(g.buffer1[2 * 100], 0);
  }
}

TEST(Captions, FrequencyMarkerAndLowerCaseTexts) {
  EXPECT_EQ(FrequencyCaption(1414.2L), "1414 Hz");
  EXPECT_EQ(FrequencyCaption(16489.9L), "16490 Hz");
  EXPECT_EQ(FrequencyCaption(-91.7L), "-92 Hz");
  EXPECT_EQ(FrequencyCaption(1e30L).substr(0, 4), "1000");
  EXPECT_EQ(MarkerCaption(23.4L), "Last at:\r23 Hz");
  EXPECT_EQ(LowerAsciiLetters("Fast (Smooth) Slow - LOOP"), "fast (smooth) slow - loop");
  EXPECT_EQ(LowerAsciiLetters("90\u00B0 PHASE \u00C4"), "90\u00B0 phase \u00C4");

  // '\r', "\r\n" and '\n' are one line break each; "\n\r" is two.
  struct Case {
    const char* text;
    const char* lineBreak;
    const char* shown;
  };
  for (const Case c : {Case{"a\rb", "\n", "a\nb"}, Case{"a\r\nb", "\n", "a\nb"},
                       Case{"a\nb", "; ", "a; b"}, Case{"a\n\rb", "|", "a||b"},
                       Case{"\r", "\n  ", "\n  "}, Case{"plain", "\n", "plain"},
                       Case{"Last at:\r23 Hz\r", "\n", "Last at:\n23 Hz\n"}}) {
    EXPECT_EQ(ShownLineBreaks(c.text, c.lineBreak), c.shown) << c.text;
  }
}

TEST(CopySelection, CopiesChoicesLeavesBuffersPlanAndFlags) {
  Generator from;
  from.speedMode = kSlow;
  from.sweepLinear = 1;
  from.channelMode = 3;
  from.rangeIndex = 4;
  from.lockFrequencies = false;
  from.f1 = 33;
  from.f2 = 4444;
  from.userF1 = 55;
  from.userF2 = 6666;
  from.stepCount = 77;
  from.stepMillis = 88;
  from.markersEnabled = true;
  from.waveform = 1;
  from.declick = true;
  from.trigger = true;
  from.leftGain = 0.25L;
  from.rightGain = 0.5L;
  from.leftFrequency = 123.5L;
  from.rightFrequency = 321.5L;
  from.leftPhase = 1000;
  from.rightPhase = 2000;
  NoiseSource source(9);
  from.noise = &source;
  FillSineTable(from.triggerTable.get(), 0.75L);
  from.stepPlan.assign(77, 1.0L);
  from.running = true;
  from.stepIndex = 12;

  Generator to;
  to.leftTableValid = true;
  to.rightTableValid = true;
  to.stopping = true;
  CopySelection(from, to);
  EXPECT_EQ(to.speedMode, kSlow);
  EXPECT_EQ(to.sweepLinear, 1);
  EXPECT_EQ(to.channelMode, 3);
  EXPECT_EQ(to.rangeIndex, 4);
  EXPECT_FALSE(to.lockFrequencies);
  EXPECT_EQ(to.f1, 33);
  EXPECT_EQ(to.f2, 4444);
  EXPECT_EQ(to.userF1, 55);
  EXPECT_EQ(to.userF2, 6666);
  EXPECT_EQ(to.stepCount, 77);
  EXPECT_EQ(to.stepMillis, 88);
  EXPECT_EQ(to.waveform, 1);
  EXPECT_TRUE(to.declick);
  EXPECT_TRUE(to.trigger);
  EXPECT_EQ(to.leftGain, 0.25L);
  EXPECT_EQ(to.rightGain, 0.5L);
  EXPECT_EQ(to.leftFrequency, 123.5L);
  EXPECT_EQ(to.rightFrequency, 321.5L);
  EXPECT_EQ(to.leftPhase, 1000u);
  EXPECT_EQ(to.rightPhase, 2000u);
  EXPECT_EQ(to.noise, &source);
  EXPECT_FALSE(to.leftTableValid);
  EXPECT_FALSE(to.rightTableValid);
  EXPECT_EQ(to.triggerTable[8192], 24575);
  EXPECT_TRUE(to.stepPlan.empty());
  EXPECT_FALSE(to.running);
  EXPECT_TRUE(to.stopping);
  EXPECT_EQ(to.stepIndex, 0);
  EXPECT_NE(to.buffer1.get(), from.buffer1.get());
  EXPECT_EQ(to.header1.data, to.buffer1.get());
  EXPECT_EQ(to.header2.data, to.buffer2.get());

  // The copy exports what the source would, without touching the source's buffer.
  from.buffer1[0] = 4242;
  from.speedMode = kFastStepped;
  to.speedMode = kFastStepped;
  PrepareSignal(to, nullptr);
  EXPECT_EQ(from.buffer1[0], 4242);
  EXPECT_TRUE(to.leftTableValid);
  EXPECT_EQ(to.leftGainUsed, 0.25L);
}

}  // namespace
}  // namespace tessimar
