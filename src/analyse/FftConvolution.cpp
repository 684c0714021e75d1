/*
 * Convolves real sequences by multiplying their spectra. Both convolving functions take the power
 * of two that holds their longest full output as the transform length, so the circular product
 * does not wrap onto the values returned. Inputs pass through one pair of work arrays in turn and
 * leave as copies, which lets several spectra coexist until the product needs them. Plans and
 * arrays last for one call.
 */
#include "analyse/FftConvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <memory>

namespace tessimar::analyse {
namespace {

// Memory from fftw_malloc must go back through fftw_free, not delete[].
struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};
template <class T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <class T>
FftwBuffer<T> Allocate(std::size_t n) {
  return FftwBuffer<T>(static_cast<T*>(fftw_malloc(sizeof(T) * n)));
}

struct PlanDestroy {
  void operator()(fftw_plan p) const { fftw_destroy_plan(p); }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanDestroy>;

// The smallest power of two that is at least outputs: 8 stays 8, 9 gives 16.
std::size_t TransformLength(std::size_t outputs) {
  std::size_t n = 1;
  while (n < outputs) n <<= 1;
  return n;
}

// Real-to-complex transforms of length n (n / 2 + 1 bins) of zero-padded inputs, and the way back.
class RealTransforms {
 public:
  explicit RealTransforms(std::size_t n)
      : n_(n), real_(Allocate<double>(n)), bins_(Allocate<fftw_complex>(n / 2 + 1)) {
    // FFTW_ESTIMATE plans without timing trial runs: planning costs microseconds, not seconds.
    forward_.reset(
        fftw_plan_dft_r2c_1d(static_cast<int>(n), real_.get(), bins_.get(), FFTW_ESTIMATE));
    backward_.reset(
        fftw_plan_dft_c2r_1d(static_cast<int>(n), bins_.get(), real_.get(), FFTW_ESTIMATE));
  }

  // The transform of x padded with zeros to n.
  std::vector<std::complex<double>> Forward(std::span<const double> x) {
    // x must not exceed n_ values; the fill then clears what an earlier transform left behind it.
    std::copy(x.begin(), x.end(), real_.get());
    std::fill(real_.get() + x.size(), real_.get() + n_, 0.0);
    fftw_execute(forward_.get());
    std::vector<std::complex<double>> out(n_ / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = {bins_[k][0], bins_[k][1]};
    return out;
  }

  // The first count values of the inverse transform of a x b, scaled by 1 / n.
  std::vector<double> Product(const std::vector<std::complex<double>>& a,
                              const std::vector<std::complex<double>>& b, std::size_t count) {
    // FFTW's inverse is unnormalised: there and back multiplies by n_, which this takes out.
    const double scale = 1.0 / static_cast<double>(n_);
    for (std::size_t k = 0; k < a.size(); ++k) {
      const std::complex<double> p = a[k] * b[k] * scale;
      bins_[k][0] = p.real();
      bins_[k][1] = p.imag();
    }
    // This transform may overwrite bins_, so they are filled afresh for each product.
    fftw_execute(backward_.get());
    return std::vector<double>(real_.get(), real_.get() + count);
  }

 private:
  std::size_t n_;
  FftwBuffer<double> real_;
  FftwBuffer<fftw_complex> bins_;
  Plan forward_;
  Plan backward_;
};

}  // namespace

std::vector<std::complex<double>> RealSpectrum(std::span<const double> x, std::size_t n) {
  RealTransforms t(n);
  return t.Forward(x);
}

std::vector<double> Convolve(std::span<const double> a, std::span<const double> b) {
  if (a.empty() || b.empty()) return {};
  const std::size_t count = a.size() + b.size() - 1;
  RealTransforms t(TransformLength(count));
  const auto fa = t.Forward(a);
  const auto fb = t.Forward(b);
  return t.Product(fa, fb, count);
}

void ConvolveBoth(std::span<const double> a1, std::span<const double> a2, std::span<const double> b,
                  std::vector<double>& out1, std::vector<double>& out2) {
  // Cleared before the inputs are read, so neither output may be the storage behind a1, a2 or b.
  out1.clear();
  out2.clear();
  if (b.empty()) return;
  const std::size_t longest = std::max(a1.size(), a2.size());
  if (longest == 0) return;
  // Sized for the longer input so that one spectrum of b serves both: 1000 and 600 values with a b
  // of 500 need 1499 outputs, hence 2048 points.
  RealTransforms t(TransformLength(longest + b.size() - 1));
  const auto fb = t.Forward(b);
  if (!a1.empty()) out1 = t.Product(t.Forward(a1), fb, a1.size() + b.size() - 1);
  if (!a2.empty()) out2 = t.Product(t.Forward(a2), fb, a2.size() + b.size() - 1);
}

}  // namespace tessimar::analyse
