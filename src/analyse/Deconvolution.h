// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The deconvolution of a sweep recording. The recording convolved with the sweep's inverse
// filter gives the device's impulse response, but seen through the pass's own deconvolution:
// a band-limited impulse whose spectrum ripples near F1 and F2 (the sweep starts and stops
// abruptly in frequency) and whose low edge rings for seconds. Windowing that would smear the
// ripple into every reading near the ends. So the deconvolved spectrum is divided by the pass's
// own (the fades, the ripple and the inverse filter's gain cancel) and multiplied by a smooth
// band instead: 1 from F1 x sqrt 2 to F2 / 2^(1/4), raised-cosine edges on a log-frequency
// scale down to 0 at F1 / sqrt 2 and at F2 x 2^(1/4) (or half the rate). Its kernel is short
// (tens of milliseconds at F1 = 20 Hz), so a window cuts little of it.
//
// Where the pass's deconvolved spectrum is below a thousandth of its pass-band gain (no
// excitation there) the recording's bins are left out: noise is never lifted by more than 60 dB.
#include <cstdint>
#include <span>
#include <vector>

#include "synth/SweepSignal.h"

namespace tessimar::analyse {

struct SweepDeconvolution {
  // The recording's deconvolution: the device's impulse response through the smooth band, the
  // linear impulse at centre + the delay, the k-th harmonic's L ln k before it.
  std::vector<double> recording;
  // The smooth band's kernel alone, centred at centre: what a wire would give.
  std::vector<double> kernel;
  int64_t centre = 0;  // lead-in + N - 1, where the full convolution puts the pass's impulse
};

// The smooth band's gain at hz (0 .. 1).
double SmoothBand(const SweepShape& shape, double hz);

// recorded and pass (the played pass: lead-in and sweep at the peak played) at the shape's rate;
// inverse the N frames of the inverse filter; peak the sweep's peak.
SweepDeconvolution DeconvolveSweep(std::span<const double> recorded, std::span<const double> pass,
                                   std::span<const double> inverse, const SweepShape& shape,
                                   double peak);

}  // namespace tessimar::analyse
