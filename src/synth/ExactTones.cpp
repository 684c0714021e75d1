// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/ExactTones.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "synth/Generator.h"

namespace tessimar {
namespace {

// One channel's sum, before scaling; quarterAhead adds a quarter cycle to every tone.
void SumTones(std::span<const ExactTone> tones, const std::vector<double>& sine, int64_t frames,
              bool quarterAhead, std::vector<double>& sum) {
  std::fill(sum.begin(), sum.end(), 0.0);
  const auto n = static_cast<uint64_t>(frames);
  for (const ExactTone& t : tones) {
    const double phase = t.phase + (quarterAhead ? std::numbers::pi / 2.0 : 0.0);
    // sin(x + phase) = sin x cos(phase) + cos x sin(phase), so two fixed weights let one sine
    // table serve a tone of any phase.
    const double s = t.amplitude * std::cos(phase);  // weight of sin(2 pi c j / frames)
    const double c = t.amplitude * std::sin(phase);  // weight of cos(2 pi c j / frames)
    const uint64_t step = static_cast<uint64_t>(t.cycles) % n;
    uint64_t index = 0;
    for (int64_t j = 0; j < frames; ++j) {
      // The cosine is read from the same table a quarter of it further on, which is exact only
      // because frames is a multiple of 4.
      sum[static_cast<std::size_t>(j)] += s * sine[index] + c * sine[(index + n / 4) % n];
      // Index and step are both below n, so one modulo keeps the index inside the table, and
      // integer stepping gathers no phase error over the block.
      index = (index + step) % n;
    }
  }
}

template <class T>
void WriteChannel(const std::vector<double>& sum, double amplitudeSum, long double gain, T* out,
                  int64_t frames, SampleRounder<T>& rounder) {
  double peak = amplitudeSum;
  // Zero asks for the measured peak. Each channel is measured on its own sum, so both reach their
  // own gain even when a quarter cycle makes the sums differ.
  if (peak == 0.0) {
    for (const double v : sum) peak = std::max(peak, std::fabs(v));
  }
  // An empty tone list or a sum of zeros gives scale 0, not a division by zero.
  const double scale = peak > 0.0 ? static_cast<double>(PeakUnits<T>(gain)) / peak : 0.0;
  for (int64_t j = 0; j < frames; ++j) {
    out[2 * j] = rounder(sum[static_cast<std::size_t>(j)] * scale);
  }
}

}  // namespace

template <class T>
void RenderExactTones(BlockRender<T>& r, std::span<const ExactTone> tones, PeakRule rule) {
  const Selection& s = r.g.selection;
  const int64_t frames = r.frames;
  double amplitudeSum = 0.0;  // 0: scale by the block's own peak
  if (rule == PeakRule::kAmplitudeSum) {
    for (const ExactTone& t : tones) amplitudeSum += std::fabs(t.amplitude);
  }
  if (rule == PeakRule::kAsGiven) amplitudeSum = 1.0;
  const auto n = static_cast<std::size_t>(frames);
  std::vector<double> sine(n);
  for (std::size_t j = 0; j < n; ++j) {
    sine[j] = std::sin(2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
  }
  std::vector<double> sum(n);
  SumTones(tones, sine, frames, false, sum);
  // The left channel must be written before sum is refilled for the right; outside "90 degrees"
  // mode the same sum serves both.
  WriteChannel(sum, amplitudeSum, s.leftGain, r.out, frames, r.leftRounder);
  const bool quarter = s.channelMode == ChannelMode::k90;
  if (quarter) SumTones(tones, sine, frames, true, sum);
  const long double right = s.channelMode == ChannelMode::k180 ? -s.rightGain : s.rightGain;
  WriteChannel(sum, amplitudeSum, right, r.out + 1, frames, r.rightRounder);
}

template void RenderExactTones(BlockRender<int16_t>&, std::span<const ExactTone>, PeakRule);
template void RenderExactTones(BlockRender<int32_t>&, std::span<const ExactTone>, PeakRule);
template void RenderExactTones(BlockRender<float>&, std::span<const ExactTone>, PeakRule);

}  // namespace tessimar
