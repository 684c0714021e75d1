// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/ToneBursts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/Generator.h"

namespace tessimar {
namespace {

// Writes each burst and its gap into an interleaved block, one channel after the other, with the
// frame index w carrying the position on. BurstSequenceFrames adds up lengths from the same
// helpers the renderer uses, so at the same rate the pass length matches the frames written. A
// change to a burst's or gap's length therefore belongs in those helpers.
template <class T>
void RenderBurst(T* out, int64_t frames, long double gain, bool quarterAhead, double cycles,
                 bool rectangular, SampleRounder<T>& rounder) {
  const auto a = static_cast<double>(PeakUnits<T>(gain));
  const double offset = quarterAhead ? std::numbers::pi / 2.0 : 0.0;
  for (int64_t j = 0; j < frames; ++j) {
    const double x = static_cast<double>(j) / static_cast<double>(frames);
    const double window = rectangular ? 1.0 : 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * x));
    out[2 * j] = rounder(a * window * std::sin(2.0 * std::numbers::pi * cycles * x + offset));
  }
}

template <class T>
void Bursts(BlockRender<T>& r) {
  const Selection& s = r.g.selection;
  const long double right = s.channelMode == ChannelMode::k180 ? -s.rightGain : s.rightGain;
  const bool quarter = s.channelMode == ChannelMode::k90;
  const double cycles = BurstCycles(s);
  const int64_t gap = BurstGapFrames(s, r.rate);
  int64_t w = 0;
  for (const double hz : BurstList(s)) {
    const int64_t frames = BurstFrames(hz, r.rate, cycles);
    RenderBurst(r.out + 2 * w, frames, s.leftGain, false, cycles, s.burstRectangular,
                r.leftRounder);
    RenderBurst(r.out + 2 * w + 1, frames, right, quarter, cycles, s.burstRectangular,
                r.rightRounder);
    w += frames;
    r.Silence(w, gap);
    w += gap;
  }
}

}  // namespace

int64_t BurstFrames(double hz, int32_t rate, double cycles) {
  // Halves round away from zero: 6.5 cycles at 20 Hz and 44100 give 14332.5, so 14333 frames. The
  // floor on hz also keeps zero out of the division.
  return std::llround(cycles * rate / std::max(hz, kMinBurstHz));
}

double BurstCycles(const Selection& s) {
  return s.burstCycles > 0.0 ? s.burstCycles : kBurstCycles;
}

int64_t BurstGapFrames(const Selection& s, int32_t rate) {
  // A gap set to 0 joins the bursts directly; only an unset one means a second.
  return s.burstGapSeconds ? std::llround(*s.burstGapSeconds * rate) : rate;
}

std::span<const double> BurstList(const Selection& s) {
  if (s.burstFrequencies.empty()) return kStandardBursts;
  // The span points into the selection's own list, which must outlive it; entries past the eighth
  // are ignored.
  return {s.burstFrequencies.data(),
          std::min(s.burstFrequencies.size(), static_cast<std::size_t>(kMaxBursts))};
}

int64_t BurstSequenceFrames(const Selection& s, int32_t rate) {
  int64_t frames = 0;
  for (const double hz : BurstList(s)) {
    frames += BurstFrames(hz, rate, BurstCycles(s)) + BurstGapFrames(s, rate);
  }
  return frames;
}

void RenderToneBursts(const BlockJob& job) {
  job.Visit([](auto& r) { Bursts(r); });
}

}  // namespace tessimar
