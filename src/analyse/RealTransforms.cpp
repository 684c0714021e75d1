// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/RealTransforms.h"

#include <fftw3.h>

#include <algorithm>

#include "analyse/FftwPlanning.h"

namespace tessimar::analyse {

// The buffers FFTW aligns and the two plans over them.
struct RealTransforms::Fftw {
  double* real = nullptr;
  fftw_complex* bins = nullptr;
  fftw_plan forward = nullptr;
  fftw_plan backward = nullptr;

  // Real input makes the upper half of the spectrum the conjugate of the lower, so n / 2 + 1 bins
  // are enough. Both plans are bound to these two buffers.
  explicit Fftw(std::size_t n)
      : real(static_cast<double*>(fftw_malloc(sizeof(double) * n))),
        bins(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)))) {
    // Held until the constructor ends, so it spans both plans: FFTW's planner is not thread-safe
    // by default, while executing a plan is.
    const FftwPlanning planning;
    // FFTW_ESTIMATE plans without timing trial runs: planning costs microseconds, not seconds.
    forward = fftw_plan_dft_r2c_1d(static_cast<int>(n), real, bins, FFTW_ESTIMATE);
    backward = fftw_plan_dft_c2r_1d(static_cast<int>(n), bins, real, FFTW_ESTIMATE);
  }
  ~Fftw() {
    // Destroying plans falls under the same FFTW restriction as making them.
    const FftwPlanning planning;
    if (forward != nullptr) fftw_destroy_plan(forward);
    if (backward != nullptr) fftw_destroy_plan(backward);
    fftw_free(real);
    fftw_free(bins);
  }
  Fftw(const Fftw&) = delete;
  Fftw& operator=(const Fftw&) = delete;
};

RealTransforms::RealTransforms(std::size_t n) : n_(n), fftw_(std::make_unique<Fftw>(n)) {}

RealTransforms::~RealTransforms() = default;

std::vector<std::complex<double>> RealTransforms::Forward(std::span<const double> x) {
  const std::size_t used = std::min(x.size(), n_);
  std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(used), fftw_->real);
  // Clears what an earlier call left behind the new input: 3 samples at length 8 need 5 zeros.
  std::fill(fftw_->real + used, fftw_->real + n_, 0.0);
  fftw_execute(fftw_->forward);
  std::vector<std::complex<double>> out(n_ / 2 + 1);
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = {fftw_->bins[k][0], fftw_->bins[k][1]};
  return out;
}

std::vector<double> RealTransforms::Backward(std::span<const std::complex<double>> bins,
                                             std::size_t count) {
  const double scale = 1.0 / static_cast<double>(n_);
  for (std::size_t k = 0; k < n_ / 2 + 1; ++k) {
    // Bins the caller does not supply count as zero. FFTW's inverse returns n times the signal, so
    // 1 / n is applied on the way in.
    const std::complex<double> b = k < bins.size() ? bins[k] * scale : 0.0;
    fftw_->bins[k][0] = b.real();
    fftw_->bins[k][1] = b.imag();
  }
  // This transform may overwrite its input, which is harmless as the bins are refilled on every
  // call.
  fftw_execute(fftw_->backward);
  return std::vector<double>(fftw_->real, fftw_->real + std::min(count, n_));
}

// 1000 gives 1024, 1024 stays as it is, and 0 gives 1.
std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace tessimar::analyse
