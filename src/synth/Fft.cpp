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
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t half = len / 2;
    for (std::size_t k = 0; k < half; ++k) {
      const Complex w =
          std::polar(1.0, sign * 2.0 * std::numbers::pi * static_cast<double>(k) / len);
      for (std::size_t i = k; i < n; i += len) {
        const Complex u = a[i];
        const Complex v = a[i + half] * w;
        a[i] = u + v;
        a[i + half] = u - v;
      }
    }
  }
}

}  // namespace tessimar
