// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A single-precision real-to-complex FFTW transform of n points with its aligned buffers,
// made and released together. Header only: the signal view's analyser and `tessimar plot`'s
// column analyser (a module that links FFTW but not the view's library) both hold one.

#include <fftw3.h>

#include <cstddef>
#include <cstdint>

namespace tessimar::view {

struct FloatRealFft {
  explicit FloatRealFft(int32_t n)
      : in(static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<std::size_t>(n)))),
        out(static_cast<fftwf_complex*>(
            fftwf_malloc(sizeof(fftwf_complex) * static_cast<std::size_t>(n / 2 + 1)))),
        plan(in != nullptr && out != nullptr ? fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE)
                                             : nullptr) {}
  ~FloatRealFft() {
    if (plan != nullptr) fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
  }
  FloatRealFft(const FloatRealFft&) = delete;
  FloatRealFft& operator=(const FloatRealFft&) = delete;

  float* in = nullptr;           // n samples, filled before execute
  fftwf_complex* out = nullptr;  // n / 2 + 1 bins
  fftwf_plan plan = nullptr;     // null when the buffers or the plan could not be made
};

}  // namespace tessimar::view
