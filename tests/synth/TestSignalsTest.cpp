// SPDX-License-Identifier: GPL-3.0-or-later
// The test signals' building blocks against slow references written here: the band-limited
// tables (partial count at the Nyquist boundary, the sum, moving from one frequency to another,
// gain and inversion, use in the renderers), exact-bin tones in every channel relation, and the
// tone bursts' layout. The spectra of whole exported signals are measured by
// tests/signals/analyse_signals.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/BandLimitedTable.h"
#include "synth/ExactTones.h"
#include "synth/Generator.h"
#include "synth/Multitone.h"
#include "synth/NoiseSource.h"
#include "synth/SampleRounder.h"
#include "synth/SpeedMode.h"
#include "synth/ToneBursts.h"
#include "synth/ToneTable.h"
#include "synth/ToneVoice.h"
#include "synth/TwoToneSignal.h"

namespace tessimar {
namespace {

TEST(BandLimitedTable, PartialsStopBelowTheNyquistFrequency) {
  struct Case {
    long double hz;
    int32_t partials;
  };
  for (const Case c : {Case{1000.0L, 22}, Case{22050.0L, 0}, Case{22049.0L, 1}, Case{11025.0L, 1},
                       Case{11024.9L, 2}, Case{-1000.0L, 22}, Case{20.0L, 1102}, Case{10.0L, 2204},
                       Case{9.0L, 2205}, Case{1.0L, 2205}, Case{30000.0L, 0}}) {
    EXPECT_EQ(BandLimitedTable::PartialsBelowNyquist(c.hz), c.partials) << c.hz;
  }
  EXPECT_EQ(BandLimitedTable::PartialAmplitude(Waveform::kTriangle, 3), -1.0 / 9.0);
  EXPECT_EQ(BandLimitedTable::PartialAmplitude(Waveform::kTriangle, 5), 1.0 / 25.0);
  EXPECT_EQ(BandLimitedTable::PartialAmplitude(Waveform::kTriangle, 4), 0.0);
  EXPECT_EQ(BandLimitedTable::PartialAmplitude(Waveform::kSawtooth, 2), -0.5);
}

// The shared sine is made from a quarter cycle; every entry must be the direct formula's.
TEST(BandLimitedTable, SharedSineIsTheDirectFormulaAtEveryEntry) {
  const int32_t* sine = BandLimitedTable::FixedSine();
  const double pi = 3.14159265358979323846;
  for (int32_t k = 0; k < kToneTableSize; ++k) {
    ASSERT_EQ(sine[k], std::lround(std::sin(2.0 * pi * k / kToneTableSize) * 268435456.0)) << k;
  }
}

// round(A x s(k) / max|s|) for s the partial sum, computed directly in long double.
std::vector<int16_t> ReferenceTable(Waveform waveform, long double gain, long double hz) {
  const int32_t top = BandLimitedTable::PartialsBelowNyquist(hz);
  std::vector<long double> sum(kToneTableSize, 0.0L);
  for (int32_t n = 1; n <= top; ++n) {
    const long double a = BandLimitedTable::PartialAmplitude(waveform, n);
    if (a == 0.0L) continue;
    for (int32_t k = 0; k < kToneTableSize; ++k) {
      sum[k] += a * std::sin(2.0L * std::numbers::pi_v<long double> * n * k / kToneTableSize);
    }
  }
  long double peak = 0.0L;
  for (const long double v : sum) peak = std::max(peak, std::fabs(v));
  std::vector<int16_t> table(kToneTableSize, 0);
  const long double a = std::nearbyint(std::fabs(gain) * 32767.0L) * (gain < 0 ? -1 : 1);
  for (int32_t k = 0; k < kToneTableSize && peak > 0; ++k) {
    table[k] = static_cast<int16_t>(std::nearbyint(a * sum[k] / peak));
  }
  return table;
}

int MaxDifference(const int16_t* table, const std::vector<int16_t>& reference) {
  int worst = 0;
  for (int32_t k = 0; k < kToneTableSize; ++k)
    worst = std::max(worst, std::abs(table[k] - reference[k]));
  return worst;
}

TEST(BandLimitedTable, MatchesTheDirectSumAfterAnyPath) {
  for (const Waveform waveform : {Waveform::kTriangle, Waveform::kSawtooth}) {
    SCOPED_TRACE(static_cast<int>(waveform));
    BandLimitedTable table;
    // Fresh, then down (partials added), then up (partials taken away), then the gain.
    const int16_t* t = table.For(waveform, 1.0L, 4000.0L);
    EXPECT_LE(MaxDifference(t, ReferenceTable(waveform, 1.0L, 4000.0L)), 1);
    EXPECT_EQ(*std::max_element(t, t + kToneTableSize), 32767);
    t = table.For(waveform, 1.0L, 150.0L);
    EXPECT_EQ(table.partials(), 146);
    EXPECT_LE(MaxDifference(t, ReferenceTable(waveform, 1.0L, 150.0L)), 1);
    t = table.For(waveform, 1.0L, 7000.0L);
    EXPECT_EQ(table.partials(), 3);
    EXPECT_LE(MaxDifference(t, ReferenceTable(waveform, 1.0L, 7000.0L)), 1);
    // A negative gain (the right channel in "180 degrees") is the exact inverse.
    std::vector<int16_t> positive(t, t + kToneTableSize);
    t = table.For(waveform, -0.1L, 7000.0L);
    const auto peak = static_cast<int16_t>(std::nearbyint(0.1L * 32767.0L));
    EXPECT_EQ(*std::min_element(t, t + kToneTableSize), -peak);
    EXPECT_LE(MaxDifference(t, ReferenceTable(waveform, -0.1L, 7000.0L)), 1);
    // The same frequency gives the same table whatever was played before (a looped sweep, a
    // Save As copy and the playing window agree to the bit).
    BandLimitedTable fresh;
    const int16_t* f = fresh.For(waveform, -0.1L, 7000.0L);
    EXPECT_TRUE(std::equal(f, f + kToneTableSize, t));
    table.For(waveform, -0.1L, 15.0L);
    t = table.For(waveform, -0.1L, 7000.0L);
    EXPECT_TRUE(std::equal(f, f + kToneTableSize, t));
    // Entries read one at a time, on the 16-bit grid, are the table's (a peak of -3277 is the
    // gain of -0.1 on that grid).
    table.Prepare(waveform, -3277.0L, 7000.0L);
    for (uint32_t k = 0; k < kToneTableSize; k += 97) {
      EXPECT_EQ(QuantiseDouble<int16_t>(table.Value(k)), t[k]) << k;
    }
    // Above the Nyquist frequency nothing is left.
    t = table.For(waveform, 1.0L, 23000.0L);
    EXPECT_TRUE(std::all_of(t, t + kToneTableSize, [](int16_t v) { return v == 0; }));
  }
}

TEST(BandLimitedTable, VoicesPlayTheTableOfEachStep) {
  // Sine and square play their tone tables, as the table oscillator does.
  Generator g;
  g.selection.leftGain = g.selection.rightGain = 0.5L;
  g.selection.waveform = Waveform::kSquare;
  SampleRounder<int16_t> rounder(g.selection.format, kRightDitherSeed);
  BuildRightTable(g);
  ToneVoice<int16_t> voice;
  voice.PrepareChannel(g, Channel::kRight, rounder);
  std::vector<int16_t> played(200, 7);
  std::vector<int16_t> direct(200, 7);
  uint32_t playedPhase = 123456;
  uint64_t unused = 0;
  uint32_t directPhase = 123456;
  voice.Render(played.data() + 1, 100, 1234.5L, playedPhase, unused);
  RenderTone(g.tables16.right.get(), Channel::kRight, direct.data(), 100, 0, directPhase, 1234.5L);
  EXPECT_EQ(played, direct);
  EXPECT_EQ(playedPhase, directPhase);

  // A slow sawtooth sweep over one octave at the top: each step's buffer is what its own table
  // makes, so the partial count follows the frequency.
  testing::SetUpGenerator(g, kSlow, 5000, 20000, false);
  g.selection.waveform = Waveform::kSawtooth;
  g.selection.stepCount = 3;
  g.selection.stepMillis = 10;
  const std::vector<int16_t> got = testing::RenderPass(g).Samples();
  ASSERT_EQ(got.size(), 3u * 441 * 2);
  BandLimitedTable reference;
  uint32_t phase = 0;
  for (int step = 0; step < 3; ++step) {
    const long double hz = step == 0 ? 5000.0L : (step == 1 ? 10000.0L : 20000.0L);
    const int16_t* table = reference.For(Waveform::kSawtooth, g.selection.leftGain, hz);
    const uint32_t increment = testing::ReferenceIncrement(hz);
    for (int j = 0; j < 441; ++j) {
      ASSERT_EQ(got[2 * (step * 441 + j)], table[phase >> 15]) << step << " " << j;
      phase = (phase + increment) & kPhaseMask;
    }
  }
}

// A block render into frames frames of a buffer of g's, in 16-bit.
TEST(ExactTones, ChannelRelationsAndPeakRules) {
  struct Case {
    ChannelMode channelMode;
    double rightSign;
    double rightPhase;
  };
  const ExactTone tones[] = {{3, 4.0, 0.0}, {50, 1.0, 0.5}};
  for (const Case c :
       {Case{ChannelMode::kInPhase, 1.0, 0.0}, Case{ChannelMode::k180, -1.0, 0.0},
        Case{ChannelMode::k90, 1.0, static_cast<double>(std::numbers::pi_v<long double> / 2)}}) {
    SCOPED_TRACE(static_cast<int>(c.channelMode));
    Generator g;
    g.selection.channelMode = c.channelMode;
    g.selection.leftGain = 1.0L;
    g.selection.rightGain = 0.5L;
    const int32_t frames = 400;
    testing::BlockFixture<int16_t> block(g, 44100, frames);
    RenderExactTones(block.render, tones, PeakRule::kAmplitudeSum);
    for (int32_t j = 0; j < frames; ++j) {
      double left = 0.0;
      double right = 0.0;
      for (const ExactTone& t : tones) {
        const double x =
            2.0 * static_cast<double>(std::numbers::pi_v<long double>) * t.cycles * j / frames;
        left += t.amplitude * std::sin(x + t.phase);
        right += t.amplitude * std::sin(x + t.phase + c.rightPhase);
      }
      // The amplitudes (4 + 1) add up to the peak.
      ASSERT_NEAR(block.values[2 * j], 32767.0 * left / 5.0, 0.5 + 1e-6) << j;
      ASSERT_NEAR(block.values[2 * j + 1], c.rightSign * 16384.0 * right / 5.0, 0.5 + 1e-6) << j;
    }
  }
  // Scaled to the block's own peak: the largest sample is the channel's peak.
  Generator g;
  g.selection.leftGain = g.selection.rightGain = 1.0L;
  testing::BlockFixture<int16_t> block(g, 44100, 400);
  RenderExactTones(block.render, tones, PeakRule::kBlockPeak);
  EXPECT_EQ(*std::max_element(block.values.begin(), block.values.end(),
                              [](int16_t x, int16_t y) { return std::abs(x) < std::abs(y); }),
            32767);
}

TEST(TestSignals, PairsMultitoneAndBurstsLayout) {
  Selection s;
  EXPECT_EQ(EffectivePair(s, kSmptePair).lowHz, 60);
  EXPECT_EQ(EffectivePair(s, kDinPair).highHz, 8000);
  s.tones = {100, 0};
  s.toneRatio = 2.0L;
  const TwoTonePair pair = EffectivePair(s, kSmptePair);
  EXPECT_EQ(pair.lowHz, 100);
  EXPECT_EQ(pair.highHz, 7000);
  EXPECT_EQ(pair.ratio, 2.0L);

  const auto bins = MultitoneBins();
  EXPECT_EQ(bins.front(), 30);    // 19.95 Hz
  EXPECT_EQ(bins[17], 1486);      // 1000 Hz
  EXPECT_EQ(bins.back(), 29651);  // 19952.6 Hz
  EXPECT_TRUE(std::is_sorted(bins.begin(), bins.end()));

  // Bursts: each burst, then exactly 44100 silent frames; the right channel inverted in 180.
  Generator g;
  g.selection.speedMode = kToneBursts;
  g.selection.leftGain = g.selection.rightGain = 0.25L;
  g.selection.channelMode = ChannelMode::k180;
  g.selection.burstFrequencies = {441.0, 20.0};
  const std::vector<int16_t> block = testing::RenderPass(g).Samples();
  const auto frames = static_cast<int32_t>(block.size() / 2);
  ASSERT_EQ(frames, 650 + 44100 + 14333 + 44100);
  ASSERT_EQ(frames, BurstSequenceFrames(g.selection, 44100));
  const int16_t* b = block.data();
  for (int32_t j = 0; j < frames; ++j) ASSERT_EQ(b[2 * j + 1], -b[2 * j]) << j;
  EXPECT_TRUE(std::all_of(b + 2 * 650, b + 2 * (650 + 44100), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(b[0], 0);
  // The middle of 6.5 cycles over 650 frames: window 1, sin(6.5 pi) = 1, the channel's peak.
  EXPECT_EQ(b[2 * 325], 8192);
}

}  // namespace
}  // namespace tessimar
