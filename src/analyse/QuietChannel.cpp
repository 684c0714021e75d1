// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/QuietChannel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "analyse/AWeighting.h"
#include "analyse/RealTransforms.h"
#include "analyse/ToneAnalysis.h"

namespace tessimar::analyse {
namespace {

// Measures the noise on a quiet channel and the tone leaking into it from a driven one. Both entry
// points end in Noise, which takes the peak from the samples and the band levels from a
// zero-padded spectrum. AnalyseNoise trims the ends first; AnalyseCrosstalk instead uses the
// stretch AnalyseTone settled on, fits the tone in both channels and passes on what the quiet
// channel's fit leaves.
constexpr double kTrimSeconds = 0.02;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Twice the mean square puts a full-scale sine at 0 dB: 2 x 0.5 = 1. Zero is caught before the
// logarithm.
double PowerDb(double meanSquare) {
  // A full-scale sine's mean square is 1/2.
  return meanSquare > 0.0 ? 10.0 * std::log10(2.0 * meanSquare)
                          : -std::numeric_limits<double>::infinity();
}

NoiseReading Noise(std::span<const double> x, double rate) {
  NoiseReading out;
  double peak = 0.0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  out.peakDbfs = peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
  // The peak is already -inf here, and leaving now avoids dividing by a size of zero below.
  if (x.empty()) {
    out.bandDbfs = out.weightedDbfs = out.peakDbfs;
    return out;
  }
  const std::size_t n = PowerOfTwoAtLeast(x.size());
  const std::vector<std::complex<double>> bins = RealTransforms(n).Forward(x);
  const double top = std::min(kBandHighHz, 0.5 * rate);
  double plain = 0.0;
  double weighted = 0.0;
  for (std::size_t k = 1; k < bins.size(); ++k) {
    const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
    if (hz < kBandLowHz || hz > top) continue;
    // Each bin stands for itself and its mirror image, so its power counts twice, except at
    // Nyquist, which has no mirror.
    const double p = (2 * k == n ? 1.0 : 2.0) * std::norm(bins[k]);
    plain += p;
    // The gain applies to amplitude, so it is squared for power.
    weighted += p * std::pow(AWeightingGain(hz), 2.0);
  }
  // By Parseval the squared bins sum to n times the squared samples. The mean is over x.size(),
  // not n, so the padding does not lower the level: 3 samples padded to 4 use 1 / 12.
  const double scale = 1.0 / (static_cast<double>(n) * static_cast<double>(x.size()));
  out.bandDbfs = PowerDb(plain * scale);
  out.weightedDbfs = PowerDb(weighted * scale);
  return out;
}

}  // namespace

NoiseReading AnalyseNoise(std::span<const double> quiet, double rate) {
  const auto trim = static_cast<std::size_t>(std::llround(kTrimSeconds * rate));
  // At 48 kHz the trim is 960 frames, so recordings of up to 3840 frames are read whole.
  if (quiet.size() > 4 * trim) quiet = quiet.subspan(trim, quiet.size() - 2 * trim);
  return Noise(quiet, rate);
}

std::string AnalyseCrosstalk(std::span<const double> quiet, std::span<const double> driven,
                             double rate, double expectedHz, CrosstalkReading& out,
                             NoiseReading& noise) {
  out = CrosstalkReading{};
  ToneReading tone;
  if (std::string problem = AnalyseTone(driven, rate, expectedHz, false, tone); !problem.empty()) {
    return "the driven channel: " + problem;
  }
  out.hz = tone.hz;
  out.drivenDbfs = tone.levelDbfs;
  // The same stretch of both channels, so that sample 0 is the same instant in each and the fitted
  // phases can be subtracted. quiet must therefore be as long as driven.
  const std::span<const double> q = quiet.subspan(static_cast<std::size_t>(tone.firstFrame),
                                                  static_cast<std::size_t>(tone.frames));
  const std::span<const double> d = driven.subspan(static_cast<std::size_t>(tone.firstFrame),
                                                   static_cast<std::size_t>(tone.frames));
  // Both channels fitted at the driven tone's frequency: cos, sin and offset by least squares
  // (the 3 x 3 normal equations, Gaussian elimination with partial pivoting).
  const double w = kTwoPi * tone.hz / rate;
  // Fits x[i] = a cos(wi) + b sin(wi) + c. Fitting the offset too keeps it from biasing a and b
  // when the stretch is not a whole number of cycles.
  auto fit = [&](std::span<const double> x, double& a, double& b, double& c) {
    std::array<std::array<double, 4>, 3> m{};  // the normal equations with their right side
    for (std::size_t i = 0; i < x.size(); ++i) {
      const std::array<double, 3> g = {std::cos(w * static_cast<double>(i)),
                                       std::sin(w * static_cast<double>(i)), 1.0};
      for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < 3; ++j) m[r][j] += g[r] * g[j];
        m[r][3] += g[r] * x[i];
      }
    }
    for (int col = 0; col < 3; ++col) {
      int pivot = col;
      for (int r = col + 1; r < 3; ++r) {
        if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
      }
      std::swap(m[col], m[pivot]);
      for (int r = col + 1; r < 3; ++r) {
        const double k = m[r][col] / m[col][col];
        for (int j = col; j < 4; ++j) m[r][j] -= k * m[col][j];
      }
    }
    std::array<double, 3> z{};
    // Back substitution from the last row up: each row needs the unknowns after it solved already.
    for (int r = 2; r >= 0; --r) {
      double v = m[r][3];
      for (int j = r + 1; j < 3; ++j) v -= m[r][j] * z[j];
      z[r] = v / m[r][r];
    }
    a = z[0];
    b = z[1];
    c = z[2];
  };
  double qa = 0, qb = 0, qc = 0, da = 0, db = 0, dc = 0;
  fit(q, qa, qb, qc);
  fit(d, da, db, dc);
  const double qAmp = std::hypot(qa, qb);
  const double dAmp = std::hypot(da, db);
  out.crosstalkDb =
      qAmp > 0.0 ? 20.0 * std::log10(qAmp / dAmp) : -std::numeric_limits<double>::infinity();
  // a cos + b sin equals A cos(wi + atan2(-b, a)), so a positive result means the quiet channel
  // leads.
  double deg = (std::atan2(-qb, qa) - std::atan2(-db, da)) * 180.0 / std::numbers::pi;
  // Wraps the difference into -180 .. 180: 350 becomes -10.
  deg = std::remainder(deg, 360.0);
  out.degrees = qAmp > 0.0 ? deg : 0.0;
  std::vector<double> residual(q.size());
  for (std::size_t i = 0; i < q.size(); ++i) {
    const double t = w * static_cast<double>(i);
    // The offset goes with the tone, so neither counts in the noise's peak.
    residual[i] = q[i] - (qa * std::cos(t) + qb * std::sin(t) + qc);
  }
  noise = Noise(residual, rate);
  return {};
}

}  // namespace tessimar::analyse
