// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Fft.h"

#include <numbers>
#include <utility>

namespace tessimar {

void Radix2Dft(std::vector<std::complex<double>>& a, int sign) {
  using Complex = std::complex<double>;
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Each stage's twiddles once, then its butterflies group by group, so that memory is walked
  // in order (a butterfly's operands and operations are the same in any order of the loop).
  std::vector<Complex> w(n / 2);
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t half = len / 2;
    for (std::size_t k = 0; k < half; ++k) {
      w[k] = std::polar(1.0, sign * 2.0 * std::numbers::pi * static_cast<double>(k) / len);
    }
    for (std::size_t start = 0; start < n; start += len) {
      Complex* lo = a.data() + start;
      Complex* hi = lo + half;
      for (std::size_t k = 0; k < half; ++k) {
        const Complex u = lo[k];
        const Complex v = hi[k] * w[k];
        lo[k] = u + v;
        hi[k] = u - v;
      }
    }
  }
}

}  // namespace tessimar
