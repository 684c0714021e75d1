// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/SweepSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/FineValue.h"
#include "synth/Generator.h"

namespace tessimar {
namespace {

// Renders exponential and linear sweeps with an optional silent lead-in, and gives the matching
// inverse filter. SweepShapeOf settles the lengths and constants once, and the rest works from
// that shape. A sweep value depends only on the shape and the frame number, not on the value
// before it, so rendering can begin at any frame of the pass.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The raised-cosine fades at sweep frame n.
double Fade(const SweepShape& shape, int64_t n) {
  const int64_t f = shape.fadeFrames;
  // A sweep of fewer than four frames has no fade; this also keeps the division below from a zero.
  if (f <= 0) return 1.0;
  const int64_t fromEnd = shape.sweepFrames - 1 - n;
  const int64_t j = std::min(n, fromEnd);
  if (j >= f) return 1.0;
  return 0.5 * (1.0 - std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(f)));
}

// Cycles of the sweep's phase at sweep frame n.
double Cycles(const SweepShape& shape, int64_t n) {
  const double t = static_cast<double>(n) / shape.rate;
  if (shape.exponential) {
    // L is 0 when the two frequencies are equal or one is not positive; the sweep is then a steady
    // tone at f1.
    if (shape.L == 0.0) return shape.f1 * t;
    // f1 L is a whole number: the phase is kept to cycles without losing the alignment of the
    // harmonics, however long the sweep.
    return std::round(shape.f1 * shape.L) * std::expm1(t / shape.L);
  }
  return shape.f1 * t + (shape.f2 - shape.f1) * t * t / (2.0 * shape.seconds);
}

template <class T>
void SweepChannel(T* out, const SweepShape& shape, int64_t from, int64_t count, long double gain,
                  bool quarterAhead, SampleRounder<T>& rounder) {
  const auto a = static_cast<double>(PeakUnits<T>(gain));
  for (int64_t j = 0; j < count; ++j) {
    // The part is counted from the start of the pass, lead-in included: with 100 lead frames and
    // from at 90, ten silent frames come before sweep frame 0.
    const int64_t n = from + j - shape.leadFrames;
    if (n < 0) {
      rounder.Silence(out + 2 * j, 1);
    } else {
      out[2 * j] = rounder(a * SweepValue(shape, n, quarterAhead));
    }
  }
}

template <class T>
void Sweep(BlockRender<T>& r, bool exponential) {
  const SweepShape shape = SweepShapeOf(r.g.selection, r.rate, exponential);
  r.Cue({.kind = SignalEvent::Kind::kSweepBegin,
         .frame = shape.leadFrames,
         .hz = shape.f1,
         .length = shape.sweepFrames});
  r.Cue({.kind = SignalEvent::Kind::kSweepEnd,
         .frame = shape.leadFrames + shape.sweepFrames - 1,
         .hz = shape.f2});
  const int64_t pass = shape.leadFrames + shape.sweepFrames;
  // A start beyond the pass is brought back to its end, which leaves a count of zero.
  const int64_t from = std::clamp<int64_t>(r.from, 0, pass);
  SweepPart(r, shape, from, std::min(r.frames, pass - from));
}

}  // namespace

SweepShape SweepShapeOf(const Selection& s, int32_t rate, bool exponential) {
  SweepShape shape;
  shape.exponential = exponential;
  shape.f1 = s.f1 + s.f1Millis / static_cast<double>(kFrequencyMillisPerHz);
  shape.f2 = s.f2 + s.f2Millis / static_cast<double>(kFrequencyMillisPerHz);
  shape.rate = rate;
  shape.seconds = std::clamp(s.sweepSeconds, kMinSweepSeconds, kMaxSweepSeconds);
  const double lead = std::clamp(s.leadInSeconds, 0.0, kMaxLeadInSeconds);
  shape.leadFrames = std::llround(lead * rate);
  double played = shape.seconds;
  if (shape.exponential && shape.f1 > 0.0 && shape.f2 > 0.0 && shape.f1 != shape.f2) {
    // Negative for a downward sweep; k and L then turn negative too, and the played length stays
    // positive.
    const double octaves = std::log(shape.f2 / shape.f1);  // natural log: e-folds
    // The nearest whole f1 L, at least one cycle's worth (of the same sign as the e-folds).
    double k = std::round(shape.f1 * shape.seconds / octaves);
    // A k of 0 would make L zero, which the other functions take for a steady tone.
    if (k == 0.0) k = octaves > 0.0 ? 1.0 : -1.0;
    shape.L = k / shape.f1;
    // The length follows from the rounded k, not from the seconds asked for: 20 Hz to 20 kHz in 10
    // s gives 28.95, so k is 29, L is 1.45 s and the sweep lasts about 10.02 s.
    played = shape.L * octaves;
  }
  shape.sweepFrames = std::max<int64_t>(std::llround(played * rate), 1);
  shape.fadeFrames =
      std::min<int64_t>(std::llround(kSweepFadeSeconds * rate), shape.sweepFrames / 4);
  return shape;
}

double SweepValue(const SweepShape& shape, int64_t n, bool quarterAhead) {
  const double c = Cycles(shape, n);
  // Whole cycles are dropped before the sine, so its argument stays small and precise late in a
  // long sweep.
  const double phase = kTwoPi * (c - std::floor(c)) + (quarterAhead ? std::numbers::pi / 2.0 : 0.0);
  return Fade(shape, n) * std::sin(phase);
}

// The sweep reversed in time: m = 0 is its last frame. In a downward sweep the highest frequency
// comes at the largest m, so top lowers the whole curve until the weight there is 1.
double InverseValue(const SweepShape& shape, int64_t m) {
  const int64_t n = shape.sweepFrames - 1 - m;
  double v = SweepValue(shape, n);
  if (shape.exponential && shape.L != 0.0) {
    // Falling 6 dB per octave of the sweep's frequency, measured from the highest one.
    const double top =
        std::max(0.0, -static_cast<double>(shape.sweepFrames - 1) / shape.rate / shape.L);
    v *= std::exp(-static_cast<double>(m) / shape.rate / shape.L - top);
  }
  return v;
}

// The level of the sweep convolved with its inverse. A sweep's power at a frequency goes with the
// time spent near it, L/f when exponential; the inverse's weight f/top cancels the f, which leaves
// one constant for the whole band.
double InverseGain(const SweepShape& shape) {
  const double r2 = shape.rate * shape.rate;
  if (shape.exponential) {
    if (shape.L == 0.0) return r2 * shape.seconds / 4.0;
    const double top = std::max(shape.f1, shape.f2);
    return r2 * std::fabs(shape.L) / (4.0 * top);
  }
  return r2 * shape.seconds / (4.0 * std::fabs(shape.f2 - shape.f1));
}

// The caller keeps from + count within the pass, because Fade does not silence frames after the
// sweep's end.
template <class T>
void SweepPart(BlockRender<T>& r, const SweepShape& shape, int64_t from, int64_t count) {
  const Selection& s = r.g.selection;
  const long double right = s.channelMode == ChannelMode::k180 ? -s.rightGain : s.rightGain;
  const bool quarter = s.channelMode == ChannelMode::k90;
  SweepChannel(r.out, shape, from, count, s.leftGain, false, r.leftRounder);
  SweepChannel(r.out + 1, shape, from, count, right, quarter, r.rightRounder);
}

// The template's body is in this source file, so each sample type used elsewhere has to be
// instantiated here.
template void SweepPart(BlockRender<int16_t>&, const SweepShape&, int64_t, int64_t);
template void SweepPart(BlockRender<int32_t>&, const SweepShape&, int64_t, int64_t);
template void SweepPart(BlockRender<float>&, const SweepShape&, int64_t, int64_t);

void RenderSyncSweep(const BlockJob& job) {
  job.Visit([](auto& r) { Sweep(r, true); });
}

void RenderLinearSweep(const BlockJob& job) {
  job.Visit([](auto& r) { Sweep(r, false); });
}

// Built from the same shape as the renderer, so the pass length includes the change made by
// rounding k.
int64_t SyncSweepFrames(const Selection& s, int32_t rate) {
  const SweepShape shape = SweepShapeOf(s, rate, true);
  return shape.leadFrames + shape.sweepFrames;
}

int64_t LinearSweepFrames(const Selection& s, int32_t rate) {
  const SweepShape shape = SweepShapeOf(s, rate, false);
  return shape.leadFrames + shape.sweepFrames;
}

}  // namespace tessimar
