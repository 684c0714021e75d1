// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/PinkFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>

#include "synth/Fft.h"
#include "synth/Noise.h"
#include "synth/SampleFormat.h"

namespace tessimar {
namespace {

using Complex = std::complex<double>;
constexpr double kPinkPeak = 0.95;    // full-scale units
constexpr int32_t kCrestRounds = 12;  // limiting rounds at most
constexpr double kCorners[6] = {8.005919850852832,  47.04243361944784, 221.02458400241505,
                                1005.7364983532842, 4196.058280056916, 16000.0};

struct RateGains {
  int32_t rate;
  double gains[7];  // DC gain of each low-pass, then the direct term
};

constexpr RateGains kGains[] = {
    // Fitted within 0.21 dB: at 44.1 kHz the top octave leaves the filter less room.
    {44100,
     {39.713303965, 9.270712788, 4.021042939, 1.944709219, 0.863325239, 1.324890790, -0.714808011}},
    {48000,
     {47.133953270, 10.981683751, 4.781580431, 2.279871809, 1.050602550, 1.281940318,
      -0.557656695}},
    {88200,
     {77.432478817, 17.966232240, 7.863731871, 3.616822183, 1.716603711, 1.170316756, 0.190019559}},
    {96000,
     {93.826110304, 21.766742907, 9.525887299, 4.372960682, 2.067790545, 1.372081464, 0.304684525}},
    {192000,
     {44.379430531, 10.289361842, 4.496036521, 2.043886160, 0.937897148, 0.545724952, 0.332247430}},
};

const RateGains* GainsFor(int32_t rate) {
  for (const RateGains& g : kGains) {
    if (g.rate == rate) return &g;
  }
  return nullptr;
}

Complex Response(const RateGains& g, double hz) {
  const Complex z = std::polar(1.0, 2.0 * std::numbers::pi * hz / g.rate);
  Complex h = g.gains[6];
  for (int i = 0; i < 6; ++i) {
    const double p = std::exp(-2.0 * std::numbers::pi * kCorners[i] / g.rate);
    h += g.gains[i] * (1.0 - p) / (1.0 - p / z);
  }
  return h;
}

// x[n] = sum_k spectrum[k] e^{+i 2 pi k n / N} for any N (Bluestein: a chirp convolution done
// with power-of-two DFTs). The chirp and its transform depend on N alone: made once per block.
class InverseDft {
 public:
  explicit InverseDft(int64_t n) : n_(n), chirp_(static_cast<std::size_t>(n)) {
    while (m_ < static_cast<std::size_t>(2 * n - 1)) m_ <<= 1;
    // chirp[k] = e^{i pi k^2 / N}, the square taken modulo 2N so the angle keeps its precision.
    for (int64_t k = 0; k < n; ++k) {
      const int64_t q = (k * k) % (2 * n);
      chirp_[static_cast<std::size_t>(k)] =
          std::polar(1.0, std::numbers::pi * static_cast<double>(q) / n);
    }
    b_.resize(m_);
    for (int64_t k = 0; k < n; ++k) {
      const auto i = static_cast<std::size_t>(k);
      b_[i] = std::conj(chirp_[i]);
      if (k > 0) b_[m_ - i] = std::conj(chirp_[i]);
    }
    Radix2Dft(b_, -1);
  }

  std::vector<Complex> operator()(const std::vector<Complex>& spectrum) const {
    std::vector<Complex> a(m_);
    for (int64_t k = 0; k < n_; ++k) {
      const auto i = static_cast<std::size_t>(k);
      a[i] = spectrum[i] * chirp_[i];
    }
    Radix2Dft(a, -1);
    for (std::size_t i = 0; i < m_; ++i) a[i] *= b_[i];
    Radix2Dft(a, +1);
    std::vector<Complex> x(static_cast<std::size_t>(n_));
    for (int64_t k = 0; k < n_; ++k) {
      const auto i = static_cast<std::size_t>(k);
      x[i] = chirp_[i] * a[i] / static_cast<double>(m_);
    }
    return x;
  }

 private:
  int64_t n_;
  std::size_t m_ = 1;
  std::vector<Complex> chirp_;
  std::vector<Complex> b_;  // the conjugate chirp, wrapped, transformed
};

std::vector<double> MakeBlock(int32_t sampleRate, int64_t frames, uint64_t seed);

double BuiltInRms() {
  const int16_t* block = PinkNoiseBlock();
  double sum = 0.0;
  for (int32_t i = 0; i < kBufferFrames; ++i) {
    const double v = block[i] / 32767.0;
    sum += v * v;
  }
  return std::sqrt(sum / kBufferFrames);
}

}  // namespace

double PinkFilterMagnitude(int32_t sampleRate, double hz) {
  const RateGains* g = GainsFor(sampleRate);
  return g != nullptr ? std::abs(Response(*g, hz)) : 0.0;
}

std::vector<double> PinkFilterBlock(int32_t sampleRate, int64_t frames, uint64_t seed) {
  // The last block made, kept: a block at 192 kHz takes about a second to make, and a start
  // asks for the same block again and again.
  static std::mutex cacheLock;
  static struct {
    int32_t rate = 0;
    int64_t frames = 0;
    uint64_t seed = 0;
    std::vector<double> block;
  } cache;
  const std::lock_guard<std::mutex> hold(cacheLock);
  if (cache.rate == sampleRate && cache.frames == frames && cache.seed == seed) {
    return cache.block;
  }
  cache.block = MakeBlock(sampleRate, frames, seed);
  cache.rate = sampleRate;
  cache.frames = frames;
  cache.seed = seed;
  return cache.block;
}

namespace {

std::vector<double> MakeBlock(int32_t sampleRate, int64_t frames, uint64_t seed) {
  const RateGains* g = GainsFor(sampleRate);
  if (g == nullptr || frames < 4) return {};
  const auto n = static_cast<std::size_t>(frames);
  std::vector<Complex> spectrum(n);
  std::vector<double> magnitude(n, 0.0);
  NoiseSource phases(seed);
  // Bins 1 .. below N/2 with their mirror images, so the block is real; no DC, no Nyquist.
  for (std::size_t k = 1; 2 * k < n; ++k) {
    const double hz = static_cast<double>(k) * sampleRate / static_cast<double>(n);
    magnitude[k] = magnitude[n - k] = std::abs(Response(*g, hz));
    spectrum[k] = std::polar(magnitude[k], 2.0 * std::numbers::pi * phases.Next());
    spectrum[n - k] = std::conj(spectrum[k]);
  }
  // Noise this long peaks near 5 times its RMS, above full scale at the built-in block's RMS.
  // The crest is brought down as the phases allow: the block is limited to the wanted peak,
  // transformed, given back its magnitudes (the limited phases kept) and transformed again, a
  // few times; the spectrum stays the filter's, the peak comes down.
  const double rms = BuiltInRms();
  const InverseDft inverse(frames);
  std::vector<double> block(n);
  for (int32_t round = 0;; ++round) {
    const std::vector<Complex> x = inverse(spectrum);
    double sum = 0.0;
    for (const Complex& v : x) sum += v.real() * v.real();
    const double scale = rms / std::sqrt(sum / static_cast<double>(n));
    double peak = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      block[i] = x[i].real() * scale;
      peak = std::max(peak, std::fabs(block[i]));
    }
    if (peak < kPinkPeak || round >= kCrestRounds) return block;
    std::vector<Complex> limited(n);
    for (std::size_t i = 0; i < n; ++i) {
      limited[i] = std::clamp(block[i], -0.9 * kPinkPeak, 0.9 * kPinkPeak);
    }
    // The forward DFT as the conjugate of the inverse of the conjugate.
    for (Complex& v : limited) v = std::conj(v);
    std::vector<Complex> transformed = inverse(limited);
    for (std::size_t k = 0; k < n; ++k) {
      const double a = std::abs(transformed[k]);
      spectrum[k] = a > 0.0 ? std::conj(transformed[k]) * (magnitude[k] / a) : Complex{};
    }
  }
}

}  // namespace

}  // namespace tessimar
