// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radix-2 discrete Fourier transform the noise blocks and the multitone design are made
// with: in place, unscaled, for a power-of-two length.
#include <complex>
#include <vector>

namespace tessimar {

// a[k] := sum_n a[n] e^{sign i 2 pi k n / N}; sign -1 forward, +1 inverse (unscaled). N is a
// power of two.
void Radix2Dft(std::vector<std::complex<double>>& a, int sign);

}  // namespace tessimar
