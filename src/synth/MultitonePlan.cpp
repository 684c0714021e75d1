// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/MultitonePlan.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <mutex>
#include <numbers>

#include "synth/Fft.h"

namespace tessimar {
namespace {

using Complex = std::complex<double>;

constexpr double kSeriesSlack = 1.02;  // centres within 2 % of from .. to are taken
constexpr int kPhaseSteps = 30;
constexpr double kPhaseStep = 0.1;  // radians, the largest move of one phase in one step

// Exponent step of the base-ten series: centre k is 1000 x 10^(k x step).
double SeriesStep(const MultitonePlan& plan) {
  switch (plan.spacing) {
    case ToneSpacing::kThirdOctave: return 0.1;
    case ToneSpacing::kOctave: return 0.3;
    case ToneSpacing::kPerDecade: return 1.0 / std::max(plan.perDecade, 1);
    case ToneSpacing::kLinear: break;
  }
  return 0.0;
}

// x_j = sum of cos(2 pi bins[k] j / n + phases[k]), j = 0 .. n - 1, into x (real parts).
void Synthesize(const std::vector<int32_t>& bins, const std::vector<double>& phases,
                std::vector<Complex>& x) {
  std::fill(x.begin(), x.end(), Complex{});
  for (std::size_t k = 0; k < bins.size(); ++k) {
    x[static_cast<std::size_t>(bins[k])] = std::polar(1.0, phases[k]);
  }
  Radix2Dft(x, +1);
}

double PeakOf(const std::vector<Complex>& x) {
  double peak = 0.0;
  for (const Complex& v : x) peak = std::max(peak, std::fabs(v.real()));
  return peak;
}

// Bins and phases of the plan at the rate, made afresh.
MultitoneDesign NewDesign(const MultitonePlan& plan, int32_t rate);

}  // namespace

int64_t MultitoneDefaultLength(int32_t rate) {
  if (rate > 96000) return 262144;
  if (rate > 48000) return 131072;
  return 65536;
}

int64_t MultitoneLength(const MultitonePlan& plan, int32_t rate) {
  return plan.length > 0 ? plan.length : MultitoneDefaultLength(rate);
}

std::vector<double> MultitoneCentres(const MultitonePlan& plan) {
  std::vector<double> centres;
  if (plan.spacing == ToneSpacing::kLinear) {
    const int32_t n = std::clamp(plan.count, 1, kMaxMultitoneTones);
    for (int32_t i = 0; i < n; ++i) {
      centres.push_back(n == 1 ? plan.fromHz
                               : plan.fromHz + (plan.toHz - plan.fromHz) * i / (n - 1));
    }
    return centres;
  }
  const double step = SeriesStep(plan);
  const auto first = static_cast<int64_t>(
      std::ceil(std::log10(plan.fromHz / kSeriesSlack / 1000.0) / step - 1e-9));
  const auto last =
      static_cast<int64_t>(std::floor(std::log10(plan.toHz * kSeriesSlack / 1000.0) / step + 1e-9));
  for (int64_t k = first; k <= last && centres.size() <= kMaxMultitoneTones; ++k) {
    centres.push_back(1000.0 * std::pow(10.0, static_cast<double>(k) * step));
  }
  return centres;
}

bool ProductFree(const std::vector<int32_t>& bins) {
  if (bins.empty()) return true;
  const int64_t top = *std::max_element(bins.begin(), bins.end());
  std::vector<bool> tone(static_cast<std::size_t>(top + 1), false);
  for (const int32_t b : bins) {
    if (b < 1 || tone[static_cast<std::size_t>(b)]) return false;  // DC, or a bin twice
    tone[static_cast<std::size_t>(b)] = true;
  }
  const auto on = [&](int64_t v) {
    v = std::abs(v);
    return v <= top && tone[static_cast<std::size_t>(v)];
  };
  for (const int64_t a : bins) {
    if (on(2 * a) || on(3 * a)) return false;
    for (const int64_t b : bins) {
      if (a == b) continue;
      if (on(a + b) || on(a - b) || on(2 * a + b) || on(2 * a - b)) return false;
    }
  }
  return true;
}

MultitoneDesign PlaceMultitoneBins(const MultitonePlan& plan, int32_t rate) {
  MultitoneDesign d;
  d.frames = MultitoneLength(plan, rate);
  const std::vector<double> centres = MultitoneCentres(plan);
  if (centres.empty()) {
    d.error = "no tone centre lies between the lowest and the highest frequency";
    return d;
  }
  if (centres.size() > static_cast<std::size_t>(kMaxMultitoneTones)) {
    d.error = "more than " + std::to_string(kMaxMultitoneTones) + " tones";
    return d;
  }
  const double perBin = static_cast<double>(d.frames) / rate;  // bins per hertz
  const int64_t highest = d.frames / 2 - 1;
  // Half a step of the spacing, the band a tone may move in: a ratio for the series, bins for
  // linear spacing.
  const double halfRatio = std::pow(10.0, SeriesStep(plan) / 2.0);
  const double halfBins =
      centres.size() > 1 ? (centres[1] - centres[0]) * perBin / 2.0 : centres[0] * perBin / 2.0;
  // Every product of the tones placed so far, and their harmonics, below the block's top bin.
  std::vector<bool> taken(static_cast<std::size_t>(highest + 1), false);
  const auto take = [&](int64_t v) {
    v = std::abs(v);
    if (v <= highest) taken[static_cast<std::size_t>(v)] = true;
  };
  for (const double hz : centres) {
    const double centre = hz * perBin;
    const bool linear = plan.spacing == ToneSpacing::kLinear;
    const double low = std::max(linear ? centre - halfBins : centre / halfRatio, 1.0);
    const double high =
        std::min(linear ? centre + halfBins : centre * halfRatio, static_cast<double>(highest));
    int64_t first = static_cast<int64_t>(std::ceil(low));
    if (!d.bins.empty()) first = std::max<int64_t>(first, d.bins.back() + 1);
    const auto last = static_cast<int64_t>(std::floor(high));
    std::vector<int64_t> odd;
    for (int64_t b = first | 1; b <= last; b += 2) {
      if (!taken[static_cast<std::size_t>(b)]) odd.push_back(b);
    }
    if (odd.empty()) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "no bin of a %lld-frame block near %.6g Hz keeps the tones free of "
                    "second and third-order products",
                    static_cast<long long>(d.frames), hz);
      d.error = text;
      d.bins.clear();
      return d;
    }
    // Nearest the centre; of two as near, the lower.
    const int64_t b = *std::min_element(odd.begin(), odd.end(), [&](int64_t x, int64_t y) {
      const double dx = std::fabs(static_cast<double>(x) - centre);
      const double dy = std::fabs(static_cast<double>(y) - centre);
      return dx < dy || (dx == dy && x < y);
    });
    take(2 * b);
    take(3 * b);
    for (const int64_t s : d.bins) {
      take(b + s);
      take(b - s);
      take(2 * b + s);
      take(2 * b - s);
      take(2 * s + b);
      take(2 * s - b);
    }
    d.bins.push_back(static_cast<int32_t>(b));
  }
  if (!ProductFree(d.bins)) {  // the placement above keeps this; checked all the same
    d.error = "the tones could not be kept free of products";
    d.bins.clear();
  }
  return d;
}

MultitoneDesign DesignMultitone(const MultitonePlan& plan, int32_t rate) {
  // The last design made, for the command line's check and the render that follows it, and for
  // the window's restarts.
  static std::mutex lock;
  static MultitonePlan lastPlan;
  static int32_t lastRate = 0;
  static MultitoneDesign last;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (lastRate == rate && lastPlan == plan) return last;
  }
  MultitoneDesign d = NewDesign(plan, rate);
  const std::lock_guard<std::mutex> hold(lock);
  lastPlan = plan;
  lastRate = rate;
  last = d;
  return d;
}

namespace {

MultitoneDesign NewDesign(const MultitonePlan& plan, int32_t rate) {
  MultitoneDesign d = PlaceMultitoneBins(plan, rate);
  if (!d.error.empty()) return d;
  const std::size_t count = d.bins.size();
  for (std::size_t k = 0; k < count; ++k) {
    const double i = static_cast<double>(k);
    d.phases.push_back(std::remainder(std::numbers::pi * i * i / static_cast<double>(count),
                                      2.0 * std::numbers::pi));
  }
  if (count < 2) return d;
  // The grid: four samples or more per cycle of the highest tone, at most the block's own.
  std::size_t grid = 16;
  while (grid < 4 * (static_cast<std::size_t>(d.bins.back()) + 1)) grid *= 2;
  grid = std::min(grid, static_cast<std::size_t>(d.frames));
  std::vector<Complex> x(grid);
  std::vector<Complex> w(grid);
  std::vector<double> phases = d.phases;
  std::vector<double> gradient(count);
  double best = -1.0;
  for (int step = 0; step <= kPhaseSteps; ++step) {
    Synthesize(d.bins, phases, x);
    const double peak = PeakOf(x);
    if (best < 0.0 || peak < best) {
      best = peak;
      d.phases = phases;
    }
    if (step == kPhaseSteps) break;
    const double p = 8.0 * std::pow(8.0, static_cast<double>(step) / (kPhaseSteps - 1));
    for (std::size_t j = 0; j < grid; ++j) {
      // Samples below a quarter of the peak weigh less than 4^-7 of it: left out.
      const double y = x[j].real() / peak;
      w[j] = std::fabs(y) < 0.25 ? Complex{}
                                 : Complex(std::copysign(std::pow(std::fabs(y), p - 1.0), y), 0.0);
    }
    Radix2Dft(w, -1);
    double largest = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
      // d/dphi_k of sum |x|^p is -p sum w sin(theta_k + phi_k) = -p Im(e^(i phi_k) conj(W_k)).
      gradient[k] = -std::imag(std::polar(1.0, phases[k]) *
                               std::conj(w[static_cast<std::size_t>(d.bins[k])]));
      largest = std::max(largest, std::fabs(gradient[k]));
    }
    if (largest == 0.0) break;
    for (std::size_t k = 0; k < count; ++k) {
      phases[k] =
          std::remainder(phases[k] - kPhaseStep * gradient[k] / largest, 2.0 * std::numbers::pi);
    }
  }
  return d;
}

}  // namespace

double MultitonePeak(const MultitoneDesign& design) {
  if (design.bins.empty()) return 0.0;
  std::vector<Complex> x(static_cast<std::size_t>(design.frames));
  Synthesize(design.bins, design.phases, x);
  return PeakOf(x);
}

}  // namespace tessimar
