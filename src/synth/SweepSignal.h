// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Continuous sweeps for impulse-response measurement: a synchronized exponential sweep and a
// linear sweep from F1 to F2, each one looped block of an optional silent lead-in and then the
// sweep, with short fades at both ends. An inverse filter for each (InverseValue) turns a
// recording of the sweep back into the system's impulse response by convolution.
//
// Exponential (synchronized). Asked for T seconds from f1 to f2, the sweep takes
//   L = round(f1 x T / ln(f2 / f1)) / f1      (seconds; at least 1 / f1)
//   x(t) = sin(2 pi f1 L (exp(t / L) - 1)),   t = n / rate, n = 0 .. N - 1,
//   N = round(L ln(f2 / f1) x rate)           (the played length, T moved so that f1 L is whole)
// Its instantaneous frequency is f1 exp(t / L). Because f1 L is a whole number, the k-th harmonic
// of the sweep at time t + L ln k has the phase k times that of the fundamental at t (modulo a
// whole number of cycles): after deconvolution the k-th harmonic's impulse lies L ln k before the
// linear one, in phase with it.
//
// Linear. x(t) = sin(2 pi (f1 t + (f2 - f1) t^2 / (2 T))), N = round(T x rate).
//
// Fades: the first and the last kSweepFadeSeconds (5 ms; at most a quarter of the sweep each)
// are shaped by a raised cosine, 0.5 (1 - cos(pi j / F)) for frame j of F. The lead-in's frames
// come first, silent (dither alone where the format dithers). The level sets the sweep's peak:
// A x x(t) with A the channel's peak (PeakUnits: round(gain x 32767) in 16-bit); the right
// channel is inverted in "180" and a quarter cycle ahead in "90".
//
// Inverse filter, N frames, no lead-in, frame m:
//   exponential  h[m] = w[N-1-m] x(N-1-m) exp(-m / (rate L))   (falling 6 dB per octave of the
//                                                                sweep, its largest factor 1)
//   linear       h[m] = w[N-1-m] x(N-1-m)
// with w the fades. Convolving the sweep at full scale with h gives, in the pass band, the gain
// InverseGain(): rate^2 L / (4 f2) for the exponential sweep, rate^2 T / (4 (f2 - f1)) for the
// linear one; the linear impulse lies at frame lead-in + N - 1 of the full convolution.
//
// Every sample is computed from the formula at its frame, so any part of the pass can be made on
// its own (SweepPart, and the rows' renderers from BlockRender::from): a pass of any allowed
// length, up to 3600 s of lead-in and 3600 s of sweep at 192 kHz, is made piece by piece as it
// is played or written, never held whole (SignalSource.h).
#include <cstdint>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

inline constexpr double kSweepFadeSeconds = 0.005;
inline constexpr double kDefaultSweepSeconds = 10.0;
inline constexpr double kMinSweepSeconds = 0.1;
inline constexpr double kMaxSweepSeconds = 3600.0;
inline constexpr double kMaxLeadInSeconds = 3600.0;

struct SweepShape {
  bool exponential = true;
  double f1 = 0.0;  // Hz, with the thousandths
  double f2 = 0.0;
  double rate = 44100.0;
  double seconds = 0.0;  // the length asked for (the linear sweep's T)
  double L = 0.0;        // exponential: seconds per e-fold of frequency; 0: f1 == f2, a tone
  int64_t leadFrames = 0;
  int64_t sweepFrames = 0;  // N
  int64_t fadeFrames = 0;   // F at each end
};

// The sweep the selection plays at the rate, exponential or linear.
SweepShape SweepShapeOf(const Selection& s, int32_t rate, bool exponential);
// Unit-amplitude sweep value at sweep frame n (0 <= n < N), fades included; quarterAhead adds
// a quarter cycle.
double SweepValue(const SweepShape& shape, int64_t n, bool quarterAhead = false);
// The inverse filter at frame m (0 <= m < N).
double InverseValue(const SweepShape& shape, int64_t m);
// The pass-band gain of the full-scale sweep convolved with the inverse filter.
double InverseGain(const SweepShape& shape);

// Frames [from, from + count) of the pass (lead-in, then the sweep) into r.out, frame `from`
// going to r.out's first frame.
template <class T>
void SweepPart(BlockRender<T>& r, const SweepShape& shape, int64_t from, int64_t count);

// The rows' renderers (the part of the pass from BlockRender::from, with the pass's cues) and
// pass lengths (lead-in and sweep).
void RenderSyncSweep(const BlockJob& job);
void RenderLinearSweep(const BlockJob& job);
int64_t SyncSweepFrames(const Selection& s, int32_t rate);
int64_t LinearSweepFrames(const Selection& s, int32_t rate);

}  // namespace tessimar
