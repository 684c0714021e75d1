// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/ToneAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "analyse/AWeighting.h"
#include "analyse/RealTransforms.h"
#include "analyse/WindowedDft.h"

namespace tessimar::analyse {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBlockSeconds = 0.01;
constexpr double kSteadyWithinDb = 20.0;
constexpr double kTrimSeconds = 0.02;
constexpr double kMinCycles = 20.0;
constexpr double kMinSeconds = 0.05;
// At most this residual power against the fundamental's before the recording counts as another
// signal than the tone (-10 dB: 32 % THD+N).
constexpr double kMaxResidualRatio = 0.1;

double Db(double powerRatio) { return 10.0 * std::log10(std::max(powerRatio, 1e-300)); }

// Frequency (cycles per frame) of the largest Hann-windowed spectral peak within 2 % of
// expected, refined by a parabola through the log magnitudes.
double CoarseFrequency(std::span<const double> x, double expected) {
  std::size_t n = 1;
  while (n * 2 <= x.size() && n < (std::size_t{1} << 18)) n *= 2;
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    w[i] = 0.5 - 0.5 * std::cos(kTwoPi * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
  }
  // Magnitudes near the expected frequency only: a DFT at each bin there.
  const double lo = expected * 0.98;
  const double hi = expected * 1.02;
  const auto first = static_cast<std::size_t>(std::max(1.0, std::floor(lo * n) - 1));
  const auto last = static_cast<std::size_t>(std::ceil(hi * n) + 1);
  const std::span<const double> head = x.first(n);
  std::vector<double> mag;
  for (std::size_t k = first; k <= last; ++k) {
    mag.push_back(std::abs(DftAt(head, w, static_cast<double>(k) / static_cast<double>(n))));
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < mag.size(); ++i) {
    if (mag[i] > mag[best]) best = i;
  }
  double shift = 0.0;
  if (best > 0 && best + 1 < mag.size()) {
    const double a = std::log(mag[best - 1] + 1e-300);
    const double b = std::log(mag[best] + 1e-300);
    const double c = std::log(mag[best + 1] + 1e-300);
    const double d = a - 2.0 * b + c;
    if (d != 0.0) shift = 0.5 * (a - c) / d;
  }
  return (static_cast<double>(first + best) + shift) / static_cast<double>(n);
}

struct SineFit {
  double f = 0.0;  // cycles per frame
  double a = 0.0;  // cos coefficient
  double b = 0.0;  // sin coefficient
  double c = 0.0;  // offset
};

// Solves the 4 x 4 system m z = v in place (Gaussian elimination with partial pivoting); false
// when singular.
bool Solve4(std::array<std::array<double, 4>, 4>& m, std::array<double, 4>& v) {
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    }
    if (m[pivot][col] == 0.0) return false;
    std::swap(m[col], m[pivot]);
    std::swap(v[col], v[pivot]);
    for (int r = col + 1; r < 4; ++r) {
      const double k = m[r][col] / m[col][col];
      for (int j = col; j < 4; ++j) m[r][j] -= k * m[col][j];
      v[r] -= k * v[col];
    }
  }
  for (int col = 3; col >= 0; --col) {
    for (int j = col + 1; j < 4; ++j) v[col] -= m[col][j] * v[j];
    v[col] /= m[col][col];
  }
  return true;
}

// The four-parameter fit x[n] ~ a cos(w t) + b sin(w t) + c, t = n - centre, starting at f:
// Gauss-Newton steps in (a, b, c, w) until the frequency stops moving.
SineFit FitSine(std::span<const double> x, double f) {
  SineFit fit{.f = f};
  const double centre = 0.5 * static_cast<double>(x.size() - 1);
  for (int iteration = 0; iteration < 8; ++iteration) {
    std::array<std::array<double, 4>, 4> m{};
    std::array<double, 4> v{};
    const double w = kTwoPi * fit.f;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double t = static_cast<double>(i) - centre;
      const double co = std::cos(w * t);
      const double si = std::sin(w * t);
      // Columns: cos, sin, 1, d/dw of the model (as the previous coefficients give it).
      const double dw = iteration == 0 ? 0.0 : t * (-fit.a * si + fit.b * co);
      const std::array<double, 4> g = {co, si, 1.0, dw};
      const double model = fit.a * co + fit.b * si + fit.c;
      const double e = x[i] - model;
      for (int r = 0; r < 4; ++r) {
        v[r] += g[r] * e;
        for (int j = r; j < 4; ++j) m[r][j] += g[r] * g[j];
      }
    }
    for (int r = 0; r < 4; ++r) {
      for (int j = 0; j < r; ++j) m[r][j] = m[j][r];
    }
    // The first step fits the three linear terms alone, the frequency held (its column is 0).
    if (iteration == 0) m[3][3] = 1.0;
    if (!Solve4(m, v)) break;
    fit.a += v[0];
    fit.b += v[1];
    fit.c += v[2];
    const double step = v[3] / kTwoPi;
    fit.f += step;
    if (iteration > 0 && std::fabs(step) < 1e-12 * fit.f) break;
  }
  return fit;
}

}  // namespace

std::pair<int64_t, int64_t> SteadyStretch(std::span<const double> x, double rate) {
  const auto block = std::max<int64_t>(1, std::llround(kBlockSeconds * rate));
  const int64_t blocks = static_cast<int64_t>(x.size()) / block;
  std::vector<double> power(static_cast<std::size_t>(blocks), 0.0);
  double loudest = 0.0;
  for (int64_t b = 0; b < blocks; ++b) {
    double s = 0.0;
    for (int64_t j = 0; j < block; ++j) {
      const double v = x[static_cast<std::size_t>(b * block + j)];
      s += v * v;
    }
    power[static_cast<std::size_t>(b)] = s;
    loudest = std::max(loudest, s);
  }
  const double floor = loudest * std::pow(10.0, -kSteadyWithinDb / 10.0);
  int64_t bestFirst = 0;
  int64_t bestCount = 0;
  for (int64_t b = 0; b < blocks;) {
    if (power[static_cast<std::size_t>(b)] < floor) {
      ++b;
      continue;
    }
    int64_t e = b;
    while (e < blocks && power[static_cast<std::size_t>(e)] >= floor) ++e;
    if (e - b > bestCount) {
      bestFirst = b;
      bestCount = e - b;
    }
    b = e;
  }
  const auto trim = std::llround(kTrimSeconds * rate);
  const int64_t first = bestFirst * block + trim;
  const int64_t count = bestCount * block - 2 * trim;
  return {first, std::max<int64_t>(count, 0)};
}

std::string AnalyseTone(std::span<const double> recorded, double rate, double expectedHz,
                        bool aWeighting, ToneReading& out) {
  out = ToneReading{};
  out.aWeighted = aWeighting;
  char text[240];
  const auto [first, count] = SteadyStretch(recorded, rate);
  const double minFrames = std::max(kMinSeconds * rate, kMinCycles * rate / expectedHz);
  if (static_cast<double>(count) < minFrames) {
    std::snprintf(text, sizeof text,
                  "the recording is too short: its steady part lasts %.3f s, at least %.3f s "
                  "(%.0f cycles of %.3f Hz) are needed",
                  std::max<double>(0.0, static_cast<double>(count)) / rate, minFrames / rate,
                  kMinCycles, expectedHz);
    return text;
  }
  const std::span<const double> x =
      recorded.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
  out.firstFrame = first;
  out.frames = count;

  const SineFit fit = FitSine(x, CoarseFrequency(x, expectedHz / rate));
  const double amplitude = std::hypot(fit.a, fit.b);
  out.hz = fit.f * rate;
  out.levelDbfs = 20.0 * std::log10(std::max(amplitude, 1e-300));
  double total = 0.0;
  for (double v : x) total += v * v;
  out.rmsDbfs = Db(2.0 * total / static_cast<double>(count));

  // The residual: everything but the fitted fundamental and offset.
  std::vector<double> e(x.size());
  const double centre = 0.5 * static_cast<double>(x.size() - 1);
  double residual = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) - centre;
    const double w = kTwoPi * fit.f * t;
    e[i] = x[i] - (fit.a * std::cos(w) + fit.b * std::sin(w) + fit.c);
    residual += e[i] * e[i];
  }
  const double fundamentalPower = 0.5 * amplitude * amplitude;  // mean square
  const double residualPower = residual / static_cast<double>(count);
  if (std::fabs(out.hz - expectedHz) > 0.02 * expectedHz ||
      residualPower > kMaxResidualRatio * fundamentalPower) {
    std::snprintf(text, sizeof text,
                  "the recording does not hold the reference's tone of %.3f Hz: the best fit "
                  "(%.3f Hz) leaves %.1f dB of it unexplained",
                  expectedHz, out.hz, Db(residualPower / fundamentalPower));
    return text;
  }

  // Harmonics: the residual's Hann-windowed projections (the window keeps the noise and each
  // other harmonic out; its coherent gain is divided out).
  std::vector<double> hann(x.size());
  double hannSum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    hann[i] = 0.5 - 0.5 * std::cos(kTwoPi * (static_cast<double>(i) + 0.5) /
                                   static_cast<double>(x.size()));
    hannSum += hann[i];
  }
  const double band = std::min(kBandHighHz, 0.5 * rate);
  double harmonicPower = 0.0;
  for (int k = 2; k <= kHarmonicsRead; ++k) {
    const double hz = k * out.hz;
    if (hz >= 0.5 * rate) break;
    const double a = 2.0 * std::abs(DftAt(e, hann, k * fit.f)) / hannSum;
    out.harmonics.push_back(
        {.order = k, .hz = hz, .dbc = 20.0 * std::log10(std::max(a, 1e-300) / amplitude)});
    if (hz <= band) harmonicPower += 0.5 * a * a;
  }
  out.thdDb = Db(harmonicPower / fundamentalPower);
  out.thdPercent = 100.0 * std::sqrt(harmonicPower / fundamentalPower);

  // THD+N: the residual's power in the band (Parseval over a zero-padded transform).
  const std::size_t n = PowerOfTwoAtLeast(e.size());
  const std::vector<std::complex<double>> bins = RealTransforms(n).Forward(e);
  double inBand = 0.0;
  for (std::size_t k = 1; k < bins.size(); ++k) {
    const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
    if (hz < kBandLowHz || hz > band) continue;
    double p = std::norm(bins[k]);
    if (aWeighting) p *= std::pow(AWeightingGain(hz), 2.0);
    // Bins 1 .. n/2 - 1 stand for their negative twins as well.
    inBand += (2 * k == n ? 1.0 : 2.0) * p;
  }
  const double noisePower = inBand / (static_cast<double>(n) * static_cast<double>(count));
  out.thdnDb = Db(noisePower / fundamentalPower);
  out.thdnPercent = 100.0 * std::sqrt(noisePower / fundamentalPower);
  return {};
}

}  // namespace tessimar::analyse
