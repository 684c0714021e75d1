#pragma once
// Linear convolution of real sequences through FFTW's real transforms in double precision: the
// deconvolution of a sweep recording by its inverse filter (a million frames each at 96 kHz)
// takes three transforms instead of 10^12 multiplications.
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace tessimar::analyse {

// The full convolution of a and b: a.size() + b.size() - 1 values (empty when either is empty).
// Rounding error stays near 1e-16 of the largest output times log2 of the transform length.
std::vector<double> Convolve(std::span<const double> a, std::span<const double> b);

// The transform of x padded with zeros to n (n a power of two, >= x.size()): bins 0 .. n / 2.
std::vector<std::complex<double>> RealSpectrum(std::span<const double> x, std::size_t n);

// Both a1 * b and a2 * b, sharing b's transform.
void ConvolveBoth(std::span<const double> a1, std::span<const double> a2, std::span<const double> b,
                  std::vector<double>& out1, std::vector<double>& out2);

}  // namespace tessimar::analyse
