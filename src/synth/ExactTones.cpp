/*
 * Renders summed sine tones as one block of interleaved 16-bit stereo. A single sine cycle spread
 * over the block is the table for every tone; the tones add up in a double-precision scratch sum,
 * which is then scaled and rounded into one channel. The right channel reuses the left one's sum
 * unless its tones must be a quarter cycle ahead.
 */
#include "synth/ExactTones.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/Generator.h"

namespace tessimar {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One channel's sum, before scaling; quarter is the extra phase of every tone in cycles / 4.
void SumTones(std::span<const ExactTone> tones, const std::vector<double>& sine, int32_t frames,
              bool quarterAhead, std::vector<double>& sum) {
  std::fill(sum.begin(), sum.end(), 0.0);
  const uint64_t n = static_cast<uint64_t>(frames);
  for (const ExactTone& t : tones) {
    const double phase = t.phase + (quarterAhead ? kPi / 2.0 : 0.0);
    // sin(a + phase) = cos(phase) sin(a) + sin(phase) cos(a), so the phase becomes two constant
    // weights and the table is read at whole indices only.
    const double s = t.amplitude * std::cos(phase);  // weight of sin(2 pi c j / frames)
    const double c = t.amplitude * std::sin(phase);  // weight of cos(2 pi c j / frames)
    const uint64_t step = static_cast<uint64_t>(t.cycles) % n;
    uint64_t index = 0;
    for (int32_t j = 0; j < frames; ++j) {
      // The cosine is the sine n / 4 entries on, hence frames must be a multiple of 4. The integer
      // index cannot drift: 3 cycles in 8 frames read 0, 3, 6, 1, 4, 7, 2, 5.
      sum[static_cast<std::size_t>(j)] += s * sine[index] + c * sine[(index + n / 4) % n];
      index = (index + step) % n;
    }
  }
}

void WriteChannel(const std::vector<double>& sum, double amplitudeSum, long double gain,
                  int16_t* out, int32_t frames) {
  double peak = amplitudeSum;
  if (peak == 0.0) {
    for (const double v : sum) peak = std::max(peak, std::fabs(v));
  }
  const double top = static_cast<double>(std::nearbyint(std::fabs(gain) * 32767.0L));
  // With gain 0.5 top is 16384; amplitudes 4 and 1 under kAmplitudeSum then reach 13107.2 and
  // 3276.8. An all-zero sum gets scale 0 and stays silent.
  const double scale = peak > 0.0 ? (gain < 0.0L ? -top : top) / peak : 0.0;
  for (int32_t j = 0; j < frames; ++j) {
    out[2 * j] = static_cast<int16_t>(std::nearbyint(sum[static_cast<std::size_t>(j)] * scale));
  }
}

}  // namespace

int32_t RenderExactTones(const Generator& g, int16_t* buffer, int32_t frames,
                         std::span<const ExactTone> tones, PeakRule rule) {
  double amplitudeSum = 0.0;  // 0: scale by the block's own peak
  if (rule == PeakRule::kAmplitudeSum) {
    for (const ExactTone& t : tones) amplitudeSum += std::fabs(t.amplitude);
  }
  const auto n = static_cast<std::size_t>(frames);
  std::vector<double> sine(n);
  for (std::size_t j = 0; j < n; ++j) {
    sine[j] = std::sin(2.0 * kPi * static_cast<double>(j) / static_cast<double>(frames));
  }
  std::vector<double> sum(n);
  SumTones(tones, sine, frames, false, sum);
  WriteChannel(sum, amplitudeSum, g.selection.leftGain, buffer, frames);
  const bool quarter = g.selection.channelMode == kChannels90;
  // Overwrites the left channel's sum, so the left channel must be written first.
  if (quarter) SumTones(tones, sine, frames, true, sum);
  const long double right =
      g.selection.channelMode == kChannels180 ? -g.selection.rightGain : g.selection.rightGain;
  WriteChannel(sum, amplitudeSum, right, buffer + 1, frames);
  return frames;
}

}  // namespace tessimar
