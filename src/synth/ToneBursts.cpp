/*
 * Renders a sequence of windowed sine bursts, each followed by silence, into one interleaved
 * stereo block. BurstList picks the frequencies and BurstFrames sizes each burst; the length
 * calculation and the renderer both rely on these two, so the announced pass length equals the
 * frames written.
 */
#include "synth/ToneBursts.h"

#include <algorithm>
#include <cmath>

#include "synth/Generator.h"

namespace tessimar {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes every second sample, so the caller picks the channel by the start address. At mid-burst
// the plain carrier is at its crest, sin(6.5 pi) = 1, while the quarter-ahead one crosses zero.
void RenderBurst(int16_t* out, int32_t frames, long double gain, bool quarterAhead) {
  const double peak = static_cast<double>(std::nearbyint(std::fabs(gain) * 32767.0L));
  const double a = gain < 0.0L ? -peak : peak;
  const double offset = quarterAhead ? kPi / 2.0 : 0.0;
  for (int32_t j = 0; j < frames; ++j) {
    const double x = static_cast<double>(j) / frames;
    const double window = 0.5 * (1.0 - std::cos(2.0 * kPi * x));
    out[2 * j] = static_cast<int16_t>(
        std::nearbyint(a * window * std::sin(2.0 * kPi * kBurstCycles * x + offset)));
  }
}

}  // namespace

int32_t BurstFrames(double hz) {
  return static_cast<int32_t>(std::lround(kBurstCycles * kSampleRate / std::max(hz, kMinBurstHz)));
}

// The span points into the selection, so it must not outlive or span a change of that list.
// Entries past the eighth are ignored.
std::span<const double> BurstList(const Selection& s) {
  if (s.burstFrequencies.empty()) return kStandardBursts;
  return {s.burstFrequencies.data(),
          std::min(s.burstFrequencies.size(), static_cast<std::size_t>(kMaxBursts))};
}

int32_t BurstSequenceFrames(const Selection& s) {
  int32_t frames = 0;
  for (const double hz : BurstList(s)) frames += BurstFrames(hz) + kBurstGapFrames;
  return frames;
}

int32_t RenderToneBursts(Generator& g, int16_t* buffer) {
  const long double right =
      g.selection.channelMode == kChannels180 ? -g.selection.rightGain : g.selection.rightGain;
  const bool quarter = g.selection.channelMode == kChannels90;
  int32_t w = 0;
  for (const double hz : BurstList(g.selection)) {
    const int32_t frames = BurstFrames(hz);
    RenderBurst(buffer + 2 * w, frames, g.selection.leftGain, false);
    RenderBurst(buffer + 2 * w + 1, frames, right, quarter);
    w += frames;
    std::fill_n(buffer + 2 * w, 2 * kBurstGapFrames, int16_t{0});
    w += kBurstGapFrames;
  }
  return w;
}

}  // namespace tessimar
