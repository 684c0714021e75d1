// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Noise.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "synth/Generator.h"
#include "synth/PinkFilter.h"
#include "synth/SampleFormat.h"

namespace tessimar {
namespace {

long double RightFactor(const Selection& s) {
  return s.channelMode == ChannelMode::k180 ? -s.rightGain : s.rightGain;
}

void NoteGainsUsed(Generator& g) {
  g.leftGainUsed = g.selection.leftGain;
  g.rightGainUsed = g.selection.rightGain;
}

template <class T>
void WhiteNoise(BlockRender<T>& r) {
  NoteGainsUsed(r.g);
  const long double left = r.g.selection.leftGain;
  const long double right = RightFactor(r.g.selection);
  for (int64_t i = 0; i < r.frames; ++i) {
    // 2r - 1 and its product by a power of two are exact: -1 <= x < 1 of the whole range.
    const long double x = (r.noise.Next() * 2.0 - 1.0) * SampleGrid<T>::kHalfRange;
    r.out[2 * i] = r.leftRounder(left * x);
    r.out[2 * i + 1] = r.rightRounder(right * x);
  }
}

template <class T>
void PinkNoise(BlockRender<T>& r) {
  Generator& g = r.g;
  NoteGainsUsed(g);
  const long double left = g.selection.leftGain;
  const long double right = RightFactor(g.selection);
  // The built-in block is the default format's pink noise, with no --seed: its bytes stay as
  // they always were. Every other format, and every seed, gets the filter's true pink block.
  if (IsDefaultFormat(g.selection.format) && !g.selection.noiseSeed) {
    if (g.pinkNoise == nullptr) g.pinkNoise = PinkNoiseBlock();
    // The block's values are 16-bit samples: one is full scale / 32767 of the grid.
    constexpr long double kUnit = SampleGrid<T>::kFullScale / 32767.0L;
    for (int64_t j = 0; j < r.frames; ++j) {
      const long double s = g.pinkNoise[j % kBufferFrames] * kUnit;
      r.out[2 * j] = r.leftRounder(left * s);
      r.out[2 * j + 1] = r.rightRounder(right * s);
    }
    return;
  }
  const std::vector<double> mono =
      PinkFilterBlock(r.rate, r.frames, g.selection.noiseSeed.value_or(kPinkSeed));
  constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
  const auto leftGain = static_cast<double>(left);
  const auto rightGain = static_cast<double>(right);
  for (int64_t j = 0; j < r.frames; ++j) {
    const double s =
        j < static_cast<int64_t>(mono.size()) ? mono[static_cast<std::size_t>(j)] : 0.0;
    r.out[2 * j] = r.leftRounder(leftGain * s * kScale);
    r.out[2 * j + 1] = r.rightRounder(rightGain * s * kScale);
  }
}

template <class T>
void Impulses(BlockRender<T>& r) {
  NoteGainsUsed(r.g);
  const long double left = r.g.selection.leftGain;
  const long double right = RightFactor(r.g.selection);
  // In 16-bit the pulse's peak, 32767, is full scale: values are rounded as gain x value.
  constexpr long double kUnit = SampleGrid<T>::kFullScale / 32767.0L;
  r.Silence(0, r.frames);
  // Each pulse: where it begins, its period and the values made (the long one leaves out its
  // last), at 44.1 kHz.
  const struct {
    int64_t start;
    int64_t period;
    bool lastLeftOut;
  } pulses[] = {{kImpulseStartFrames[0], 252, true}, {kImpulseStartFrames[1], 20, false}};
  int32_t number = 0;
  for (const auto& pulse : pulses) {
    const int64_t start = ScaledFrames(r.rate, pulse.start);
    const int64_t period = ScaledFrames(r.rate, pulse.period);
    const int64_t values = pulse.lastLeftOut ? period - 1 : period;
    const double half = static_cast<double>(period) / 2.0;
    r.Cue({.kind = SignalEvent::Kind::kImpulse, .frame = start, .count = ++number});
    for (int64_t m = 0; m < values && start + m < r.frames; ++m) {
      const double v = 16383.5 * (1.0 - std::cos(static_cast<double>(m) * std::numbers::pi / half));
      const int64_t j = start + m;
      r.out[2 * j] = r.leftRounder(left * v * kUnit);
      r.out[2 * j + 1] = r.rightRounder(right * v * kUnit);
    }
  }
}

}  // namespace

void RenderWhiteNoise(const BlockJob& job) {
  job.Visit([](auto& r) { WhiteNoise(r); });
}
void RenderPinkNoise(const BlockJob& job) {
  job.Visit([](auto& r) { PinkNoise(r); });
}
void RenderImpulses(const BlockJob& job) {
  job.Visit([](auto& r) { Impulses(r); });
}

int64_t NoiseBlockFrames(const Selection&, int32_t rate) {
  return ScaledFrames(rate, kBufferFrames);
}

}  // namespace tessimar
