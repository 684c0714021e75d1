// SPDX-License-Identifier: GPL-3.0-or-later
// The character of the built-in pink-noise block, measured on the block itself: level, peak, DC,
// octave-band flatness and slope, and the loop point. A hash pins the exact samples, so any change
// to the generator that makes the block shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/Noise.h"
#include "synth/SampleFormat.h"

namespace tessimar {
namespace {

std::vector<double> Samples() {
  const int16_t* b = PinkNoiseBlock();
  return std::vector<double>(b, b + kBufferFrames);
}

// Power spectrum of the block with its mean removed, zero-padded to 2^16 points, bins 0..2^15.
std::vector<double> PowerSpectrum() {
  constexpr std::size_t n = 65536;
  std::vector<std::complex<double>> a(n);
  const auto s = Samples();
  double mean = 0;
  for (const double v : s) mean += v;
  mean /= static_cast<double>(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) a[i] = s[i] - mean;
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    for (std::size_t k = 0; k < len / 2; ++k) {
      const std::complex<double> w =
          std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / len);
      for (std::size_t i = 0; i < n; i += len) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> p(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) p[k] = std::norm(a[k]);
  return p;
}

double BandPower(const std::vector<double>& p, double lo, double hi) {
  double sum = 0;
  for (std::size_t k = 1; k < p.size(); ++k) {
    const double f = static_cast<double>(k) * 44100.0 / 65536.0;
    if (f >= lo && f < hi) sum += p[k];
  }
  return sum;
}

TEST(PinkNoiseBlock, LevelPeakAndOffset) {
  const auto s = Samples();
  double sum = 0;
  double sq = 0;
  for (const double v : s) {
    sum += v;
    sq += v * v;
  }
  EXPECT_EQ(std::lround(std::sqrt(sq / s.size())), 7362);  // -13 dB below full scale
  EXPECT_EQ(std::lround(sum / s.size()), 231);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 28508.0);
  EXPECT_GT(*std::min_element(s.begin(), s.end()), -28508.0);  // no -32768 either
}

TEST(PinkNoiseBlock, OctaveBandsAreFlat) {
  const auto p = PowerSpectrum();
  const double r2 = std::sqrt(2.0);
  const double ref = BandPower(p, 1000 / r2, 1000 * r2);
  struct Band {
    double lo, hi;
  };
  std::vector<Band> bands;
  for (const double fc : {31.5, 63.0, 125.0, 250.0, 500.0, 2000.0, 4000.0, 8000.0, 16000.0}) {
    bands.push_back({fc / r2, std::min(fc * r2, 22050.0)});
  }
  bands.push_back({11025, 22050});  // the top octave, up to half the sample rate
  for (const Band& b : bands) {
    const double db = 10 * std::log10(BandPower(p, b.lo, b.hi) / ref);
    EXPECT_LE(std::fabs(db), 1.3) << b.lo << ".." << b.hi << " Hz: " << db << " dB";
  }
}

TEST(PinkNoiseBlock, SlopeAboutThreeDecibelsPerOctaveThenSteeperAtTheTop) {
  const auto p = PowerSpectrum();
  // Density (power per hertz) in third-octave bands from 50 Hz to 16 kHz, fitted by a line in
  // dB against octaves.
  std::vector<std::pair<double, double>> points;
  for (double fc = 50; fc <= 16000 * 1.01; fc *= std::pow(2.0, 1.0 / 3)) {
    const double lo = fc / std::pow(2.0, 1.0 / 6);
    const double hi = fc * std::pow(2.0, 1.0 / 6);
    points.emplace_back(std::log2(fc), 10 * std::log10(BandPower(p, lo, hi) / (hi - lo)));
  }
  double mx = 0;
  double my = 0;
  for (const auto& [x, y] : points) {
    mx += x;
    my += y;
  }
  mx /= points.size();
  my /= points.size();
  double sxy = 0;
  double sxx = 0;
  for (const auto& [x, y] : points) {
    sxy += (x - mx) * (y - my);
    sxx += (x - mx) * (x - mx);
  }
  const double slope = sxy / sxx;
  EXPECT_LT(slope, -2.9);
  EXPECT_GT(slope, -3.6);
  // 16 kHz to 22 kHz falls faster than the pink slope.
  const double at16 = BandPower(p, 15000, 17000) / 2000;
  const double at21 = BandPower(p, 20000, 22000) / 2000;
  const double top = 10 * std::log10(at21 / at16) / std::log2(21000.0 / 16000.0);
  EXPECT_LT(top, -5.0) << top;
}

TEST(PinkNoiseBlock, LoopPointIsAnOrdinaryStep) {
  const auto s = Samples();
  double sq = 0;
  double largest = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const double d = s[i] - s[i - 1];
    sq += d * d;
    largest = std::max(largest, std::fabs(d));
  }
  const double rms = std::sqrt(sq / (s.size() - 1));
  const double jump = std::fabs(s.back() - s.front());
  EXPECT_LT(jump, 2 * rms);
  EXPECT_LT(jump, 0.5 * largest);
}

TEST(PinkNoiseBlock, SamplesArePinned) {
  EXPECT_EQ(testing::Fnv1a(PinkNoiseBlock(), kBufferFrames), 10825916866832073942ull);
}

}  // namespace
}  // namespace tessimar
