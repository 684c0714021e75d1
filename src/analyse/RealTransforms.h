// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FFTW's real transforms in double precision for one length, with their buffers and plans held
// for the object's life: the sweep's deconvolution (a few transforms of 2^21 points at 96 kHz)
// and the tone's residual spectrum.
#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace tessimar::analyse {

class RealTransforms {
 public:
  // n a power of two (any length works; powers of two are fastest).
  explicit RealTransforms(std::size_t n);
  ~RealTransforms();
  RealTransforms(const RealTransforms&) = delete;
  RealTransforms& operator=(const RealTransforms&) = delete;

  std::size_t length() const { return n_; }

  // The transform of x (x.size() <= n) padded with zeros to n: bins 0 .. n / 2, unscaled.
  std::vector<std::complex<double>> Forward(std::span<const double> x);

  // The first count values of the inverse transform of bins (n / 2 + 1 of them), scaled by
  // 1 / n so that Backward(Forward(x)) is x.
  std::vector<double> Backward(std::span<const std::complex<double>> bins, std::size_t count);

 private:
  struct Fftw;
  std::size_t n_;
  std::unique_ptr<Fftw> fftw_;
};

// The least power of two that is at least n.
std::size_t PowerOfTwoAtLeast(std::size_t n);

}  // namespace tessimar::analyse
