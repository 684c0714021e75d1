// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum analyser: a sine's peak lies in its own bin at every rate, a full-scale sine
// reads 0 dBFS, averaging and peak hold behave as described, and the 1/3-octave bands carry a
// sine's whole power in its band and give white noise a rise of 1 dB per band.
#include "view/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ViewTestSignals.h"

namespace tessimar::view {
namespace {

TEST(SpectrumAnalyserTest, SizeFollowsTheSampleRate) {
  EXPECT_EQ(SpectrumAnalyser::SizeFor(44100), 8192);
  EXPECT_EQ(SpectrumAnalyser::SizeFor(48000), 8192);
  EXPECT_EQ(SpectrumAnalyser::SizeFor(192000), 32768);
}

TEST(SpectrumAnalyserTest, ASinePeaksInItsBinAtItsLevel) {
  struct Case {
    double hz;
    int32_t rate;
    double amplitude;
  };
  const Case cases[] = {{1000.0, 44100, 1.0}, {20.0, 44100, 0.5},    {15000.0, 44100, 0.1},
                        {440.0, 48000, 1.0},  {30000.0, 96000, 1.0}, {90000.0, 192000, 0.25},
                        {997.0, 88200, 1.0}};
  for (const Case& c : cases) {
    SpectrumAnalyser a(SpectrumAnalyser::SizeFor(c.rate), c.rate);
    const std::vector<float> x = test::StereoSine(a.size(), c.hz, c.rate, c.amplitude, 30.0);
    a.Analyse(x.data());
    const double peakHz = a.PeakBin() * a.binHz();
    EXPECT_LE(std::fabs(peakHz - c.hz), a.binHz()) << c.hz << " Hz at " << c.rate;
    // Off its bin a Hann window reads up to 1.42 dB low.
    const float db = a.levelDb()[static_cast<std::size_t>(a.PeakBin())];
    EXPECT_NEAR(db, 20.0 * std::log10(c.amplitude) - 0.71, 0.72) << c.hz;
  }
}

TEST(SpectrumAnalyserTest, AToneOnOneChannelReadsAtItsOwnLevel) {
  constexpr int32_t kRate = 44100;
  SpectrumAnalyser a(8192, kRate);
  const double hz = 100 * a.binHz();  // on a bin: no scalloping
  std::vector<float> x = test::StereoSine(a.size(), hz, kRate, 0.5, 0.0);
  for (int32_t i = 0; i < a.size(); ++i) x[static_cast<std::size_t>(i) * 2] = 0.0F;
  a.Analyse(x.data());
  EXPECT_EQ(a.PeakBin(), 100);
  EXPECT_NEAR(a.levelDb()[100], 20.0 * std::log10(0.5), 0.01);
}

// The same frames on both channels, or one inverted, are transformed once; a right channel that
// parts from the left only in the second half of the frames is transformed as well, its own
// tone read at its level.
TEST(SpectrumAnalyserTest, ChannelsAlikeReadAsOneAndChannelsApartEachAtItsLevel) {
  constexpr int32_t kRate = 44100;
  SpectrumAnalyser alone(8192, kRate);
  const double hz = 100 * alone.binHz();
  const std::vector<float> tone = test::StereoSine(alone.size(), hz, kRate, 0.5, 0.0);
  std::vector<float> left = tone;
  for (int32_t i = 0; i < alone.size(); ++i) left[static_cast<std::size_t>(i) * 2 + 1] = 0.0F;
  alone.Analyse(left.data());
  for (const float sign : {1.0F, -1.0F}) {
    SpectrumAnalyser a(8192, kRate);
    std::vector<float> x = tone;
    for (int32_t i = 0; i < a.size(); ++i) {
      x[static_cast<std::size_t>(i) * 2 + 1] = sign * x[static_cast<std::size_t>(i) * 2];
    }
    a.Analyse(x.data());
    EXPECT_EQ(a.levelDb(), alone.levelDb()) << sign;
  }
  SpectrumAnalyser a(8192, kRate);
  std::vector<float> x = tone;
  const std::vector<float> other = test::StereoSine(a.size(), 300 * a.binHz(), kRate, 0.25, 0.0);
  for (int32_t i = a.size() / 2; i < a.size(); ++i) {
    x[static_cast<std::size_t>(i) * 2 + 1] += other[static_cast<std::size_t>(i) * 2];
  }
  a.Analyse(x.data());
  EXPECT_NEAR(a.levelDb()[100], 20.0 * std::log10(0.5), 0.01);
  // Half the frames of a 0.25 tone under the window's falling half: well above the floor.
  EXPECT_GT(a.levelDb()[300], 20.0 * std::log10(0.25) - 12.0);
  EXPECT_LT(alone.levelDb()[300], -100.0F);
}

TEST(SpectrumAnalyserTest, AveragingFollowsTheNewestByItsWeightAndPeakHoldKeepsTheHighest) {
  constexpr int32_t kRate = 44100;
  SpectrumAnalyser a(4096, kRate);
  const double hz = 50 * a.binHz();
  const std::vector<float> loud = test::StereoSine(a.size(), hz, kRate, 1.0, 0.0);
  const std::vector<float> quiet(static_cast<std::size_t>(a.size()) * 2, 0.0F);
  a.SetAveraging(4);
  a.Analyse(loud.data());
  EXPECT_NEAR(a.levelDb()[50], 0.0, 0.01);
  a.Analyse(quiet.data());  // power 3/4 of the loud one
  EXPECT_NEAR(a.levelDb()[50], 10.0 * std::log10(0.75), 0.01);
  EXPECT_NEAR(a.peakDb()[50], 0.0, 0.01);
  a.ResetPeakHold();
  EXPECT_NEAR(a.peakDb()[50], 10.0 * std::log10(0.75), 0.01);
  // The plain mean of every analysis.
  a.Reset();
  a.SetAveraging(0);
  a.Analyse(loud.data());
  a.Analyse(quiet.data());
  a.Analyse(quiet.data());
  a.Analyse(quiet.data());
  EXPECT_NEAR(a.levelDb()[50], 10.0 * std::log10(0.25), 0.01);
  EXPECT_EQ(a.analyses(), 4);
}

TEST(SpectrumAnalyserTest, ThirdOctaveBandsHoldASineInItsBandAndTiltWhiteNoiseUp) {
  constexpr int32_t kRate = 48000;
  SpectrumAnalyser a(16384, kRate);
  const std::vector<float> x = test::StereoSine(a.size(), 1000.0, kRate, 1.0, 0.0);
  a.Analyse(x.data());
  const std::vector<SpectrumAnalyser::Band> bands = a.ThirdOctaveBands();
  ASSERT_FALSE(bands.empty());
  EXPECT_NEAR(bands.front().centreHz, 19.69, 0.01);
  EXPECT_LE(bands.back().centreHz, kRate / 2.0);
  for (const SpectrumAnalyser::Band& b : bands) {
    if (std::fabs(b.centreHz - 1000.0) < 1.0) {
      EXPECT_NEAR(b.levelDb, 0.0, 0.1);
    } else if (b.centreHz < 500.0 || b.centreHz > 2000.0) {
      EXPECT_LT(b.levelDb, -60.0F) << b.centreHz;
    }
  }
  // White noise: each band a third of an octave wider than the one below, 1 dB more.
  SpectrumAnalyser n(16384, kRate);
  n.SetAveraging(0);
  std::mt19937 engine(7);
  std::uniform_real_distribution<float> uniform(-0.5F, 0.5F);
  std::vector<float> noise(static_cast<std::size_t>(n.size()) * 2);
  for (int round = 0; round < 40; ++round) {
    for (float& v : noise) v = uniform(engine);
    n.Analyse(noise.data());
  }
  const std::vector<SpectrumAnalyser::Band> nb = n.ThirdOctaveBands();
  double sumRise = 0.0;
  int rises = 0;
  for (std::size_t i = 1; i < nb.size(); ++i) {
    if (nb[i - 1].centreHz < 500.0) continue;  // few bins below: too rough
    sumRise += nb[i].levelDb - nb[i - 1].levelDb;
    ++rises;
  }
  ASSERT_GT(rises, 10);
  EXPECT_NEAR(sumRise / rises, 10.0 * std::log10(std::pow(2.0, 1.0 / 3.0)), 0.15);
}

}  // namespace
}  // namespace tessimar::view
