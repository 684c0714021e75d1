// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/PreciseOscillator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/BandLimitedTable.h"
#include "synth/SpeedMode.h"

namespace tessimar {
namespace {

constexpr long double kCycle = 18446744073709551616.0L;  // 2^64
constexpr double kPartialLimitHz = 22050.0;
constexpr int32_t kMostPartials = 22049;  // n x 1 Hz below the limit

}  // namespace

uint64_t PrecisePhaseIncrement(long double hz, int32_t sampleRate) {
  if (sampleRate <= 0) return 0;
  const long double exact = std::nearbyint(hz * kCycle / static_cast<long double>(sampleRate));
  if (!std::isfinite(exact)) return 0;
  long double reduced = std::fmod(exact, kCycle);
  if (reduced < 0.0L) reduced += kCycle;
  if (reduced >= kCycle) reduced = 0.0L;
  // Above 2^63 the value does not fit a signed conversion: take the two halves apart.
  const long double half = kCycle / 2.0L;
  if (reduced >= half) {
    return (uint64_t{1} << 63) + static_cast<uint64_t>(reduced - half);
  }
  return static_cast<uint64_t>(reduced);
}

double WavePartialAmplitude(Waveform waveform, int32_t n) {
  if (n < 1) return 0.0;
  if (waveform == Waveform::kSquare) return n % 2 == 1 ? 1.0 / n : 0.0;
  return BandLimitedTable::PartialAmplitude(waveform, n);
}

BandLimitedWave::BandLimitedWave() { amplitudes_.reserve(kMostPartials); }

void BandLimitedWave::Prepare(Waveform waveform, long double hz) {
  if (prepared_ && waveform == waveform_ && hz == hz_) return;
  prepared_ = true;
  waveform_ = waveform;
  hz_ = hz;
  const long double f = std::fabs(hz);
  int32_t n = 0;
  if (f > 0.0L) {
    const long double below = std::ceil(kPartialLimitHz / f) - 1.0L;  // n x f < limit
    n = static_cast<int32_t>(std::clamp(below, 0.0L, static_cast<long double>(kMostPartials)));
  }
  partials_ = n;
  amplitudes_.resize(static_cast<std::size_t>(n));
  for (int32_t k = 1; k <= n; ++k) {
    amplitudes_[static_cast<std::size_t>(k - 1)] = WavePartialAmplitude(waveform, k);
  }
  // The peak: a quarter cycle in for the triangle (every partial at its crest); for the square
  // the first lobe after the rise, and for the sawtooth the last lobe before its fall,
  // pi - pi / (H + 1), H the highest partial, searched around there. The square's is exact: the
  // slope of m odd partials, sum of cos((2k - 1) theta), is sin(2 m theta) / (2 sin theta), so
  // the first crest (the highest, Gibbs's) lies at pi / (2 m). A crest found on a grid lies
  // below the true one, and the samples that come nearer to it than the grid did would pass full
  // scale (a fast sweep's square in float reached 1.0000347).
  double peak = 0.0;
  if (n > 0) {
    if (waveform == Waveform::kTriangle) {
      peak = std::fabs(Sum(std::numbers::pi / 2.0));
    } else if (waveform == Waveform::kSquare) {
      const int32_t odd = (n + 1) / 2;
      peak = std::fabs(Sum(std::numbers::pi / (2.0 * odd)));
    } else {
      const double lobe = std::numbers::pi / (n + 1);
      const double centre = waveform == Waveform::kSquare ? lobe : std::numbers::pi - lobe;
      constexpr int32_t kPoints = 64;
      for (int32_t i = 0; i <= kPoints; ++i) {
        const double theta = centre + lobe * (static_cast<double>(i) / kPoints - 0.5);
        peak = std::max(peak, std::fabs(Sum(theta)));
      }
    }
  }
  scale_ = peak > 0.0 ? 1.0 / peak : 0.0;
}

double BandLimitedWave::Sum(double theta) const {
  // sin(n theta) by the recurrence s(n+1) = 2 cos(theta) s(n) - s(n-1): one sine and one cosine
  // per value whatever the partial count.
  const double c = 2.0 * std::cos(theta);
  double previous = 0.0;
  double present = std::sin(theta);
  double sum = 0.0;
  for (const double a : amplitudes_) {
    sum += a * present;
    const double next = c * present - previous;
    previous = present;
    present = next;
  }
  return sum;
}

double BandLimitedWave::Value(uint64_t phase) const {
  if (partials_ == 0) return 0.0;
  constexpr double kRadiansPerUnit = 2.0 * std::numbers::pi / 18446744073709551616.0;
  return scale_ * Sum(static_cast<double>(static_cast<int64_t>(phase)) * kRadiansPerUnit);
}

}  // namespace tessimar
