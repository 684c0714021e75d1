// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The discrete-time Fourier transform of a short windowed stretch at one exact frequency: the
// response and harmonics are read on a grid of frequencies that need not fall on FFT bins, and a
// few hundred frequencies over a window of a few thousand frames cost less than one transform.
#include <complex>
#include <cstdint>
#include <span>
#include <utility>

namespace tessimar::analyse {

// sum_n w[n] x[n] e^{-i 2 pi f n}, f in cycles per frame (hertz over the rate); w.size() ==
// x.size(). The rotation is advanced by a recurrence renormalised every 1024 frames, so the
// phase error stays below 1e-12 over millions of frames.
std::complex<double> DftAt(std::span<const double> x, std::span<const double> w,
                           double cyclesPerFrame);

// DftAt of x and of y (both w.size() long) in one pass: the recording's and the reference's
// windowed stretches read together, the rotation shared.
std::pair<std::complex<double>, std::complex<double>> DftPairAt(std::span<const double> x,
                                                                std::span<const double> y,
                                                                std::span<const double> w,
                                                                double cyclesPerFrame);

// A raised-cosine taper over `rise` frames at the start and `fall` frames at the end of length
// frames, flat between (rise + fall <= length).
void TaperedWindow(int64_t length, int64_t rise, int64_t fall, std::span<double> out);

}  // namespace tessimar::analyse
