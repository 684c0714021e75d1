// SPDX-License-Identifier: GPL-3.0-or-later
// White noise, pink noise and the impulse pair: gains, the inverted right channel, the 16-bit
// limit, and the impulse shape.
#include "synth/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/Generator.h"
#include "synth/Level.h"

namespace tessimar {
namespace {

// Renders noise and impulse blocks through a Generator and checks the 16-bit values against
// independent references. MakeBlock sets speed, gains, channel relation and seed, renders one pass
// and hands the interleaved values to Split, so the tests can compare the two channels frame by
// frame. Tests that need state carried from one pass to the next, or a field of the Generator
// afterwards, build their own and call RenderPass directly. White noise depends on the seed and on
// how many draws came before; the pink block does not depend on the seed.
struct Block {
  std::vector<int16_t> left, right;
};

// Even positions go left and odd ones right, so {1, 2, 3, 4} becomes left {1, 3} and right {2, 4}.
// The bound i + 1 drops an unpaired last value instead of reading past the end.
Block Split(const std::vector<int16_t>& values) {
  Block b;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    b.left.push_back(values[i]);
    b.right.push_back(values[i + 1]);
  }
  return b;
}

// One block of speed in the default format, as Save As writes it.
Block MakeBlock(SpeedMode speed, long double leftGain, long double rightGain,
                ChannelMode channelMode, uint64_t seed = 1) {
  Generator g;
  NoiseSource source(seed);
  // The Generator only points at the source, so the source has to outlive the render; both are
  // locals of this function.
  g.noise = &source;
  g.selection.speedMode = speed;
  g.selection.leftGain = leftGain;
  g.selection.rightGain = rightGain;
  g.selection.channelMode = channelMode;
  const std::vector<int16_t> values = testing::RenderPass(g).Samples();
  // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and cannot be
  // used in a function that returns a Block.
  EXPECT_EQ(values.size(), 2u * 57330);
  EXPECT_EQ(g.leftGainUsed, leftGain);
  EXPECT_EQ(g.rightGainUsed, rightGain);
  return Split(values);
}

const SpeedMode kRenders[] = {kWhiteNoise, kPinkNoise, kImpulse};

TEST(NoiseBlocks, ChannelsOffGiveSilence) {
  for (const SpeedMode render : kRenders) {
    const Block b = MakeBlock(render, 0.0L, 0.0L, ChannelMode::kInPhase);
    EXPECT_TRUE(std::all_of(b.left.begin(), b.left.end(), [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(b.right.begin(), b.right.end(), [](int16_t v) { return v == 0; }));
  }
}

TEST(NoiseBlocks, HalfTurnNegatesTheRightChannelOthersCopyIt) {
  // A gain below 1 keeps values off the 16-bit limits, so the negation can be exact. At full gain
  // a left value of -32768 has no 16-bit opposite.
  const long double gain = LevelToGain(3);
  for (const SpeedMode render : kRenders) {
    // Each render gets the default seed, so white noise makes the same draws in each mode and the
    // blocks can be compared value by value.
    const Block inPhase = MakeBlock(render, gain, gain, ChannelMode::kInPhase);
    for (const ChannelMode mode : {ChannelMode::kIndependent, ChannelMode::k90}) {
      const Block other = MakeBlock(render, gain, gain, mode);
      EXPECT_EQ(other.right, inPhase.right);
    }
    const Block inverted = MakeBlock(render, gain, gain, ChannelMode::k180);
    EXPECT_EQ(inverted.left, inPhase.left);
    for (int i = 0; i < kBufferFrames; ++i) {
      ASSERT_EQ(inverted.right[i], -inPhase.right[i]) << i;
      ASSERT_EQ(inPhase.right[i], inPhase.left[i]) << i;
    }
  }
}

TEST(WhiteNoise, EachValueIsTheRoundedScaledDraw) {
  for (const long double gain : {1.0L, LevelToGain(1), LevelToGain(41)}) {
    const Block b = MakeBlock(kWhiteNoise, gain, gain / 2, ChannelMode::k180, 77);
    NoiseSource reference(77);
    for (int i = 0; i < kBufferFrames; ++i) {
      // One draw serves both channels of a frame. It is spread from [0, 1) to [-32768, 32768):
      // 0.25 gives -16384 and 0.5 gives 0. A second draw for the right channel would put the
      // reference out of step.
      const long double x = reference.Next() * 65536.0 - 32768.0;
      // Rounding comes before the limit: 32767.6 at gain 1 rounds to 32768 and is then held at
      // 32767.
      const long double left = std::clamp(std::nearbyint(gain * x), -32768.0L, 32767.0L);
      const long double right = std::clamp(std::nearbyint(-(gain / 2) * x), -32768.0L, 32767.0L);
      ASSERT_EQ(b.left[i], left) << i;
      ASSERT_EQ(b.right[i], right) << i;
    }
  }
}

TEST(WhiteNoise, FullScaleIsLimitedAndBlocksRunOn) {
  // At 0 dB a value that rounds to +32768 (the inverted channel of a draw of -32768, or a draw
  // just below +32768) is stored as 32767; nothing wraps round.
  Generator g;
  NoiseSource source(5);
  g.noise = &source;
  g.selection.speedMode = kWhiteNoise;
  g.selection.leftGain = 1.0L;
  g.selection.rightGain = 1.0L;
  g.selection.channelMode = ChannelMode::k180;
  const std::vector<int16_t> first = testing::RenderPass(g).Samples();
  // The same source goes on from where the first pass stopped, so the second block has to differ.
  const std::vector<int16_t> second = testing::RenderPass(g).Samples();
  EXPECT_NE(first, second);
  for (int i = 0; i < kBufferFrames; ++i) {
    const int left = first[2 * i];
    const int right = first[2 * i + 1];
    // Only the two ends break exact negation. A draw scaled to -32768 gives the pair -32768,
    // 32767; one scaled to 32767.7 rounds to 32768 and gives 32767, -32768.
    ASSERT_TRUE(right == -left || (left == -32768 && right == 32767) ||
                (left == 32767 && right == -32768))
        << i;
  }
  // The spread covers the whole range: mean near 0, RMS near 32768 / sqrt 3.
  double sum = 0;
  double sq = 0;
  for (int i = 0; i < kBufferFrames; ++i) {
    sum += first[2 * i];
    sq += static_cast<double>(first[2 * i]) * first[2 * i];
  }
  // For 57330 uniform values the mean scatters by about 79 and the RMS by about 35, so both
  // tolerances leave room, and the fixed seed makes the result repeatable.
  EXPECT_NEAR(sum / kBufferFrames, 0.0, 300.0);
  EXPECT_NEAR(std::sqrt(sq / kBufferFrames), 32768.0 / std::sqrt(3.0), 200.0);
}

TEST(NoiseSource, UniformInTheHalfOpenUnitInterval) {
  NoiseSource s(123);
  NoiseSource same(123);
  double lo = 1;
  double hi = 0;
  for (int i = 0; i < 100000; ++i) {
    const double r = s.Next();
    ASSERT_EQ(r, same.Next());
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  // The chance that 100000 uniform draws all miss an end strip of width 1e-4 is about e^-10, or
  // 0.005 %.
  EXPECT_LT(lo, 1e-4);
  EXPECT_GT(hi, 1 - 1e-4);
}

TEST(PinkNoise, ScaledCopyOfTheBuiltInBlockTheSameEveryTime) {
  const int16_t* block = PinkNoiseBlock();
  const Block full = MakeBlock(kPinkNoise, 1.0L, 1.0L, ChannelMode::kInPhase);
  EXPECT_EQ(full.left[0], block[0]);
  EXPECT_EQ(full.right[0], block[0]);
  const long double gain = LevelToGain(17);
  const Block a = MakeBlock(kPinkNoise, gain, gain, ChannelMode::k180, 1);
  const Block b = MakeBlock(kPinkNoise, gain, gain, ChannelMode::k180, 2);  // no seed counts
  EXPECT_EQ(a.left, b.left);
  for (int j = 0; j < kBufferFrames; ++j) {
    ASSERT_EQ(full.left[j], block[j]) << j;
    ASSERT_EQ(a.left[j], std::nearbyint(gain * block[j])) << j;
  }
  // No noise source is attached here: the pink block is rendered without one.
  Generator g;
  g.selection.speedMode = kPinkNoise;
  g.selection.leftGain = 1.0L;
  testing::RenderPass(g);
  EXPECT_EQ(g.pinkNoise, block);  // loaded on first use and kept
}

TEST(Impulse, TwoRaisedCosinePulses) {
  const Block b = MakeBlock(kImpulse, 1.0L, 1.0L, ChannelMode::kInPhase);
  struct Value {
    int frame;
    int16_t value;
  };
  // The long pulse peaks at frame 127 and the short one at 17651. Nine frames from the short peak,
  // 32767 x (1 + cos(0.9 pi)) / 2 = 801.9, stored as 802; ten frames away it reaches 0.
  for (const Value v :
       {Value{0, 0}, Value{1, 0}, Value{2, 5}, Value{127, 32767}, Value{251, 20}, Value{17641, 0},
        Value{17642, 802}, Value{17651, 32767}, Value{17660, 802}}) {
    EXPECT_EQ(b.left[v.frame], v.value) << v.frame;
    EXPECT_EQ(b.right[v.frame], v.value) << v.frame;
  }
  for (int j = 252; j <= 17640; ++j) ASSERT_EQ(b.left[j], 0) << j;
  for (int j = 17661; j < kBufferFrames; ++j) ASSERT_EQ(b.left[j], 0) << j;
  // One-sided: nothing negative anywhere on the left, and the long pulse is symmetric about 127
  // (to a unit: the cosines either side are not bit-identical, and 16383.5 is a tie).
  EXPECT_TRUE(std::all_of(b.left.begin(), b.left.end(), [](int16_t v) { return v >= 0; }));
  // k stops at 124 because the ends differ: k = 125 would compare frame 2, which holds 5, with
  // frame 252, which is already 0.
  for (int k = 1; k <= 124; ++k) EXPECT_LE(std::abs(b.left[127 - k] - b.left[127 + k]), 1) << k;
}

TEST(Impulse, LevelsScaleEveryValue) {
  const long double gain = LevelToGain(20);
  const Block full = MakeBlock(kImpulse, 1.0L, 1.0L, ChannelMode::kInPhase);
  const Block low = MakeBlock(kImpulse, gain, 0.0L, ChannelMode::k180);
  // 32767 x 0.1 = 3276.7, which rounds to 3277.
  EXPECT_EQ(low.left[127], 3277);
  EXPECT_EQ(low.left[17651], 3277);
  for (int j = 0; j < kBufferFrames; ++j) {
    // The low value is off by up to 0.5 from its own rounding, and the rounding of the full value
    // adds up to 0.05 after scaling, which stays inside 0.61.
    ASSERT_LE(std::abs(low.left[j] - full.left[j] * 0.1), 0.51 + 0.1) << j;
    ASSERT_EQ(low.right[j], 0) << j;
  }
}

}  // namespace
}  // namespace tessimar
