// Mode codes from item texts, the texts shown while running, and copying a selection into a
// state of its own (as an export does).
#include <gtest/gtest.h>

#include <set>

#include "synth/Captions.h"
#include "synth/Generator.h"
#include "synth/Noise.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "synth/ToneTable.h"

namespace tessimar {
namespace {

TEST(SpeedModeFromItemText, EveryItemHasItsCodeAndNothingElseMatches) {
  struct Case {
    const char* text;
    uint8_t code;
  };
  for (const Case c : {Case{"Fast (stepped)", 0}, Case{"Fast (smooth)", 1},
                       Case{"White noise", 2}, Case{"Pink noise", 3}, Case{"Impulse", 4},
                       Case{"Slow", 5}, Case{"Slow - loop", 6}, Case{"Manual", 7},
                       Case{"No sweep", 8}}) {
    EXPECT_EQ(SpeedModeFromItemText(c.text), c.code) << c.text;
  }
  std::set<uint8_t> codes;
  for (const auto item : kSweepSpeedItems) codes.insert(SpeedModeFromItemText(item).value());
  EXPECT_EQ(codes.size(), 9u);
  for (const char* text : {"", "slow", "Slow ", "Slow-loop", "Fast", "No Sweep", "Impulses"}) {
    EXPECT_FALSE(SpeedModeFromItemText(text).has_value()) << text;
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
