// SPDX-License-Identifier: GPL-3.0-or-later
// Fast sweeps in the default format: layout, step frequencies, de-click, trigger burst, against
// references written here from the sweep's definition.
#include "synth/FastSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/Generator.h"
#include "synth/Oscillator.h"
#include "synth/SpeedMode.h"

namespace tessimar {
namespace {

using testing::ReferenceIncrement;
using testing::ReferenceSample;
using testing::RenderPass;
using testing::SetUpGenerator;

struct SweepLayout {
  int32_t steps;
  int32_t silentFrames;
  int32_t stepFrames;
};
constexpr SweepLayout kStepped{20, 13230, 2205};
constexpr SweepLayout kSmooth{1000, 14319, 43};

// The undecorated sweep: silence, then one step after another at the given frequencies, each
// channel's phase running through all steps from 0.
std::vector<int16_t> ReferenceSweep(const Generator& g, const SweepLayout& layout,
                                    const std::vector<long double>& stepHz) {
  std::vector<int16_t> out(2 * (layout.silentFrames + layout.steps * layout.stepFrames), 0);
  uint64_t left = 0;
  uint64_t right = 0;
  int64_t frame = layout.silentFrames;
  for (const long double hz : stepHz) {
    const uint32_t inc = ReferenceIncrement(hz);
    for (int32_t n = 0; n < layout.stepFrames; ++n, ++frame) {
      out[2 * frame] = g.tables16.left[(left & kPhaseMask) >> 15];
      out[2 * frame + 1] = g.tables16.right[(right & kPhaseMask) >> 15];
      left += inc;
      right += inc;
    }
  }
  return out;
}

std::vector<long double> LogSteps(long double f1, long double f2, int32_t n) {
  std::vector<long double> hz;
  for (int32_t k = 0; k < n; ++k) hz.push_back(f1 * std::pow(f2 / f1, k / (n - 1.0L)));
  return hz;
}

std::vector<long double> LinearSteps(long double f1, long double f2, int32_t n) {
  std::vector<long double> hz;
  for (int32_t k = 0; k < n; ++k) hz.push_back(f1 + k * ((f2 + 0.01L - f1) / (n - 1)));
  return hz;
}

// One pass of the block, as Save As writes it.
std::vector<int16_t> Block(Generator& g) { return RenderPass(g).Samples(); }

TEST(FastSweep, SteppedLogLayoutAndFrequencies) {
  Generator g;
  SetUpGenerator(g, kFastStepped, 100, 1000, false, 0.5L);
  const auto got = Block(g);
  ASSERT_EQ(got.size(), 2u * 57330);
  EXPECT_EQ(got, ReferenceSweep(g, kStepped, LogSteps(100, 1000, 20)));
  EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 2 * 13230, [](int16_t v) { return v == 0; }));
  EXPECT_NEAR(static_cast<double>(g.run.stepRatio), std::pow(10.0, 1.0 / 19), 1e-15);
}

TEST(FastSweep, SmoothIs57319Frames) {
  Generator g;
  SetUpGenerator(g, kFastSmooth, 50, 1000, false);
  EXPECT_EQ(FastSweepFrames(kFastSmoothSteps, 44100), 57319);
  const auto got = Block(g);  // makes the tables the reference reads
  EXPECT_EQ(got, ReferenceSweep(g, kSmooth, LogSteps(50, 1000, 1000)));
}

TEST(FastSweep, LinearWideEndsAtTwentyKilohertzAndAHundredth) {
  Generator g;
  SetUpGenerator(g, kFastStepped, 20, 20000, true);
  const auto got = Block(g);
  const auto steps = LinearSteps(20, 20000, 20);
  EXPECT_NEAR(static_cast<double>(steps.back()), 20000.01, 1e-9);
  EXPECT_NE(ReferenceIncrement(steps.back()), ReferenceIncrement(20000));
  EXPECT_EQ(got, ReferenceSweep(g, kStepped, steps));
}

TEST(FastSweep, EqualEndsAndDownwardSweeps) {
  Generator g;
  SetUpGenerator(g, kFastStepped, 440, 440, false);
  auto got = Block(g);
  EXPECT_EQ(g.run.stepRatio, 1.0L);
  EXPECT_EQ(got, ReferenceSweep(g, kStepped, std::vector<long double>(20, 440)));

  SetUpGenerator(g, kFastStepped, 5000, 500, false);
  got = Block(g);
  EXPECT_LT(g.run.stepRatio, 1.0L);
  EXPECT_EQ(got, ReferenceSweep(g, kStepped, LogSteps(5000, 500, 20)));

  SetUpGenerator(g, kFastStepped, 5000, 500, true);
  got = Block(g);
  EXPECT_LT(g.run.stepIncrement, 0.0L);
  EXPECT_EQ(got, ReferenceSweep(g, kStepped, LinearSteps(5000, 500, 20)));
}

TEST(FastSweep, BothChannelsStartAtPhaseZeroInQuarterTurnMode) {
  Generator g;
  SetUpGenerator(g, kFastSmooth, 300, 3000, false);
  g.selection.channelMode = ChannelMode::k90;
  SetPhases(g.run, 0, kQuarterCycle);  // the stepped modes' start phases do not reach fast sweeps
  const auto got = Block(g);
  for (int f = 0; f < 57319; ++f) ASSERT_EQ(got[2 * f], got[2 * f + 1]) << f;
}

// The fades as described, applied to an undecorated sweep: c frames out at the end, d frames in
// after the silence (left over frames s+1..s+d, right one frame earlier); d = 0 for none.
std::vector<int16_t> ReferenceDeclick(std::vector<int16_t> v, int32_t frames, int32_t silent,
                                      int32_t c, int32_t d) {
  auto apply = [&](int32_t at, double w) {
    v[at] = static_cast<int16_t>(std::nearbyint(v[at] * w));
  };
  for (int32_t j = frames - c; j < frames; ++j) {
    const int32_t k = j - (frames - c);
    const double w = (std::cos(k * std::numbers::pi / c) + 1.0) * 0.5;
    apply(2 * j, w);
    apply(2 * j + 1, w);
  }
  for (int32_t k = 0; k < d; ++k) {
    const double w = (std::cos(k * std::numbers::pi / d) + 1.0) * 0.5;
    apply(2 * (silent + d - k), w);          // left value of frame s + d - k
    apply(2 * (silent + d - k - 1) + 1, w);  // right value of the frame before
  }
  return v;
}

TEST(Declick, FadeLengthsFollowTheEndFrequencies) {
  struct Case {
    SpeedMode mode;
    int32_t f1;
    int32_t f2;
    int32_t fadeIn;  // 0: none
    int32_t fadeOut;
  };
  const Case cases[] = {
      {kFastStepped, 20, 20000, 3858, 147},  // 308700 div 80 = 3858; 20 kHz gives the minimum
      {kFastSmooth, 20, 20000, 3858, 147},
      {kFastStepped, 1000, 20, 147, 3858},  // downwards: lengths still from f1 and f2
      {kFastStepped, 5, 1000, 15435, 147},  // 2 x (13230 + 15435) = 57330: just fits
      {kFastSmooth, 5, 1000, 0, 147},       // 2 x (14319 + 15435) > 57319
      {kFastStepped, 4, 1000, 0, 147},
      {kFastSmooth, 4, 1000, 0, 147},
      {kFastStepped, 300, 40, 257, 1929},
  };
  for (const Case& c : cases) {
    Generator g;
    SetUpGenerator(g, c.mode, c.f1, c.f2, false);
    const SweepLayout& layout = c.mode == kFastStepped ? kStepped : kSmooth;
    const auto plain = Block(g);
    const auto frames = static_cast<int32_t>(plain.size() / 2);
    g.selection.declick = true;
    const auto faded = Block(g);
    ASSERT_EQ(faded.size(), plain.size());
    EXPECT_EQ(faded, ReferenceDeclick(plain, frames, layout.silentFrames, c.fadeOut, c.fadeIn))
        << c.f1 << ".." << c.f2 << " mode " << static_cast<int>(c.mode);
  }
}

TEST(TriggerBurst, RightChannelJustBeforeTheSweepNeverFaded) {
  struct Case {
    SpeedMode mode;
    int32_t firstFrame;
  };
  for (const Case c : {Case{kFastStepped, 12569}, Case{kFastSmooth, 13658}}) {
    Generator g;
    SetUpGenerator(g, c.mode, 20, 20000, false, 0.0L);  // channels off: the burst ignores levels
    g.selection.declick = true;
    g.selection.trigger = true;
    const auto block = Block(g);
    const auto frames = static_cast<int32_t>(block.size() / 2);
    const uint32_t inc = ReferenceIncrement(2000);
    for (int32_t f = 0; f < frames; ++f) {
      ASSERT_EQ(block[2 * f], 0) << f;
      const int32_t k = f - c.firstFrame;
      const int16_t want =
          (k >= 0 && k < 441) ? ReferenceSample(g.tables16.trigger.get(), 0, inc, k) : 0;
      ASSERT_EQ(block[2 * f + 1], want) << f;
    }
    // 20 cycles at peak 24575.
    const auto first = block.data() + 2 * c.firstFrame + 1;
    int16_t peak = 0;
    for (int k = 0; k < 441; ++k) peak = std::max(peak, first[2 * k]);
    EXPECT_EQ(peak, 24575);
  }
}

TEST(TriggerBurst, EveryGeneratorHasItsTriggerTable) {
  Generator g;  // no setup: a command-line run or an export state has the table too
  std::vector<int16_t> want(kToneTableSize);
  FillSineTable(want.data(), 0.75L);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), g.tables16.trigger.get()));
  g.selection.speedMode = kFastStepped;
  g.selection.f1 = 100;
  g.selection.f2 = 1000;
  g.selection.trigger = true;
  EXPECT_NE(Block(g)[2 * 12570 + 1], 0);
}

}  // namespace
}  // namespace tessimar
