// SPDX-License-Identifier: GPL-3.0-or-later
// The periodic noises' start check and kept block against references written here: the level
// that the block's own peak allows is the one the start takes (a step more is refused), the kept
// block is the one its selection makes whatever was asked for in between, and the radix-2
// transform is the plain DFT sum. Their spectra are measured by tests/signals/analyse_noise.py.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "synth/Fft.h"
#include "synth/Generator.h"
#include "synth/PeriodicNoise.h"
#include "synth/StartPlan.h"

namespace tessimar {
namespace {

TEST(PeriodicNoise, RadixTwoIsTheDftSum) {
  const std::size_t n = 16;
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = {std::sin(0.7 * i + 0.2), std::cos(1.3 * i * i)};
  for (const int sign : {-1, +1}) {
    std::vector<std::complex<double>> a = x;
    Radix2Dft(a, sign);
    for (std::size_t k = 0; k < n; ++k) {
      std::complex<double> sum;
      for (std::size_t i = 0; i < n; ++i) {
        sum += x[i] * std::polar(1.0, sign * 2.0 * std::numbers::pi * double(k * i % n) / n);
      }
      EXPECT_NEAR(std::abs(a[k] - sum), 0.0, 1e-12) << sign << " " << k;
    }
  }
}

TEST(PeriodicNoise, LevelsUpToTheBlocksPeakStartAndNoMore) {
  for (const SpeedMode code : {kPeriodicWhite, kPeriodicPink, kBandPink}) {
    SCOPED_TRACE(static_cast<int>(code));
    Selection s;
    s.speedMode = code;
    s.format.encoding = SampleEncoding::kF32;
    s.leftGain = s.rightGain = 0.01L;
    const auto block = PeriodicNoise(s, s.format.sampleRate);
    ASSERT_EQ(block->left.size(), 65536u);
    // RMS 1 of the values, and the largest one the peak the block states.
    double sum = 0.0;
    double peak = 0.0;
    for (const double v : block->left) {
      sum += v * v;
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(sum / 65536.0, 1.0, 1e-12);
    EXPECT_EQ(peak, block->leftPeak);
    // The level whose peak is full scale: RMS = gain / sqrt(2).
    const long double fits = std::numbers::sqrt2_v<long double> / peak;
    const StartInputs in;
    s.leftGain = s.rightGain = fits * (1.0L - 1e-9L);
    EXPECT_EQ(Plan(s, in, StartPurpose::kOnePass).problem, "");
    s.leftGain = s.rightGain = fits * (1.0L + 1e-9L);
    EXPECT_EQ(Plan(s, in, StartPurpose::kOnePass).problem.rfind(kNoiseLevelProblemStart, 0), 0u);
    // A channel switched off does not count.
    s.rightGain = 0.0L;
    s.leftGain = 0.01L;
    EXPECT_EQ(Plan(s, in, StartPurpose::kOnePass).problem, "");
  }
}

TEST(PeriodicNoise, KeptBlockIsTheSelectionsOwn) {
  Selection one;
  one.speedMode = kBandPink;
  one.noiseSeed = 1;
  one.noiseFrames = 4096;
  Selection two = one;
  two.noiseSeed = 2;
  const std::vector<double> first = PeriodicNoise(one, 48000)->left;
  EXPECT_NE(PeriodicNoise(two, 48000)->left, first);
  EXPECT_NE(PeriodicNoise(one, 96000)->left, first);  // another rate: other bins in the band
  Selection band = one;
  band.noiseBand = {500.0, 2000.0};
  EXPECT_NE(PeriodicNoise(band, 48000)->left, first);
  EXPECT_EQ(PeriodicNoise(one, 48000)->left, first);
  // The levels and the 180 degrees' sign are the renderer's: the same block.
  Selection louder = one;
  louder.leftGain = 0.5L;
  louder.channelMode = ChannelMode::k180;
  EXPECT_EQ(PeriodicNoise(louder, 48000)->left, first);
  EXPECT_EQ(PeriodicNoise(louder, 48000)->right, first);
  // Independent and 90 degrees give the right channel a block of its own.
  for (const ChannelMode mode : {ChannelMode::kIndependent, ChannelMode::k90}) {
    Selection other = one;
    other.channelMode = mode;
    EXPECT_NE(PeriodicNoise(other, 48000)->right, first) << static_cast<int>(mode);
  }
}

TEST(PeriodicNoise, DefaultLengthDoublesWithTheRate) {
  EXPECT_EQ(DefaultNoiseFrames(44100), 65536);
  EXPECT_EQ(DefaultNoiseFrames(48000), 65536);
  EXPECT_EQ(DefaultNoiseFrames(88200), 131072);
  EXPECT_EQ(DefaultNoiseFrames(96000), 131072);
  EXPECT_EQ(DefaultNoiseFrames(192000), 262144);
  EXPECT_EQ(BinsInBand(44100, 65536, 20.0, 80.0), 89);  // bins 30 .. 118
}

}  // namespace
}  // namespace tessimar
