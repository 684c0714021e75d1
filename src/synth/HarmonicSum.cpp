// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/HarmonicSum.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "synth/Generator.h"

namespace tessimar {
namespace {

// One period (period frames, holding cycles cycles of the fundamental) of the sum, unscaled.
void SumPeriod(std::span<const Partial> partials, int64_t cycles, int64_t period,
               const std::vector<double>& sine, const std::vector<double>& cosine,
               double quarterTurns, bool eachPartial, std::vector<double>& sum) {
  // The caller reuses one vector for both channels, so the left channel's sum must be cleared
  // before the right channel's is built.
  std::fill(sum.begin(), sum.end(), 0.0);
  const auto n = static_cast<uint64_t>(period);
  for (const Partial& p : partials) {
    // With eachPartial false the turn grows with the harmonic: a quarter turn moves the 3rd
    // harmonic by 270 degrees, which shifts the whole waveform in time and keeps its shape.
    const double turn = quarterTurns * std::numbers::pi / 2.0 * (eachPartial ? 1 : p.harmonic);
    const double phase = p.phase + turn;
    const double s = p.amplitude * std::cos(phase);  // weight of sin(2 pi k c j / period)
    const double c = p.amplitude * std::sin(phase);  // weight of cos(2 pi k c j / period)
    // Step and index both stay below n, so the single subtraction in the loop is enough to wrap
    // the index and no table read runs past the end.
    const uint64_t step = static_cast<uint64_t>(p.harmonic) * static_cast<uint64_t>(cycles) % n;
    uint64_t index = 0;
    for (uint64_t j = 0; j < n; ++j) {
      sum[j] += s * sine[index] + c * cosine[index];
      index += step;
      if (index >= n) index -= n;
    }
  }
}

// Scales one period to the channel's peak and repeats it over every second slot of out, the other
// slots belonging to the other channel. An amplitudeSum of 0 means that the peak is measured from
// the period itself.
template <class T>
void WritePeriodic(const std::vector<double>& sum, double amplitudeSum, long double gain, T* out,
                   int64_t frames, SampleRounder<T>& rounder) {
  double peak = amplitudeSum;
  if (peak == 0.0) {
    for (const double v : sum) peak = std::max(peak, std::fabs(v));
  }
  // A sum that is zero throughout, as when no partial was kept, gives a scale of 0 and so silence
  // instead of a division by zero.
  const double scale = peak > 0.0 ? static_cast<double>(PeakUnits<T>(gain)) / peak : 0.0;
  const auto period = static_cast<int64_t>(sum.size());
  int64_t at = 0;
  for (int64_t j = 0; j < frames; ++j) {
    out[2 * j] = rounder(sum[static_cast<std::size_t>(at)] * scale);
    if (++at == period) at = 0;
  }
}

}  // namespace

template <class T>
void RenderHarmonicSum(BlockRender<T>& r, int32_t hz, std::span<const Partial> partials,
                       PeakRule rule, QuarterRule quarter) {
  const Selection& s = r.g.selection;
  // A frequency below 1 Hz is taken as 1, so that cycles is at least 1.
  const int64_t fundamental = std::max(hz, 1);
  // At 44100 Hz a 1000 Hz fundamental has the common divisor 100, so 441 frames hold exactly 10
  // cycles.
  const int64_t common = std::gcd(fundamental, int64_t{r.rate});
  const int64_t period = r.rate / common;
  const int64_t cycles = fundamental / common;
  // Only the partials below half the rate: one at or above it would fold back.
  std::vector<Partial> kept;
  for (const Partial& p : partials) {
    if (p.harmonic >= 1 && 2 * p.harmonic * fundamental < int64_t{r.rate}) kept.push_back(p);
  }
  double amplitudeSum = 0.0;  // 0: scale by the block's own peak
  if (rule == PeakRule::kAmplitudeSum) {
    // Amplitudes may be negative, so their magnitudes are added; the sum then bounds the waveform
    // whatever the phases are.
    for (const Partial& p : kept) amplitudeSum += std::fabs(p.amplitude);
  }
  const auto n = static_cast<std::size_t>(period);
  std::vector<double> sine(n);
  std::vector<double> cosine(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double x = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
    sine[j] = std::sin(x);
    cosine[j] = std::cos(x);
  }
  const bool each = quarter == QuarterRule::kEachPartial;
  std::vector<double> sum(n);
  SumPeriod(kept, cycles, period, sine, cosine, 0.0, each, sum);
  WritePeriodic(sum, amplitudeSum, s.leftGain, r.out, r.frames, r.leftRounder);
  // Only this mode needs a second sum; in the other modes the right channel is written from the
  // period already built for the left.
  if (s.channelMode == ChannelMode::k90)
    SumPeriod(kept, cycles, period, sine, cosine, 1.0, each, sum);
  // Inversion is carried by a negative gain, so the period itself is left as it is.
  const long double right = s.channelMode == ChannelMode::k180 ? -s.rightGain : s.rightGain;
  WritePeriodic(sum, amplitudeSum, right, r.out + 1, r.frames, r.rightRounder);
}

// The template is defined in this source file, so each sample type that callers use has to be
// instantiated here.
template void RenderHarmonicSum(BlockRender<int16_t>&, int32_t, std::span<const Partial>, PeakRule,
                                QuarterRule);
template void RenderHarmonicSum(BlockRender<int32_t>&, int32_t, std::span<const Partial>, PeakRule,
                                QuarterRule);
template void RenderHarmonicSum(BlockRender<float>&, int32_t, std::span<const Partial>, PeakRule,
                                QuarterRule);

int64_t HarmonicSumFrames(const Selection&, int32_t rate) { return rate; }

}  // namespace tessimar
