// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/PeriodicNoise.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <mutex>
#include <numbers>

#include "synth/Fft.h"
#include "synth/Generator.h"
#include "synth/NoiseSource.h"
#include "synth/SampleGrid.h"
#include "synth/SignalFormat.h"

namespace tessimar {
namespace {

using Complex = std::complex<double>;
using Spectrum = std::vector<Complex>;

constexpr int32_t kCrestRounds = 60;  // clipping rounds of band pink at most
constexpr double kCrestClip = 2.9;    // band pink's rounds clip at this many RMS

// What a block depends on: two selections with the same key get the same block.
struct NoiseKey {
  SpeedMode code = kPeriodicWhite;
  int32_t rate = 0;
  int64_t frames = 0;
  uint64_t seed = 0;
  std::array<double, 2> band = {0.0, 0.0};
  ChannelMode channels = ChannelMode::kInPhase;  // only kIndependent and k90 are kept apart
  bool operator==(const NoiseKey&) const = default;
};

NoiseKey KeyOf(const Selection& s, int32_t rate) {
  NoiseKey key{.code = s.speedMode,
               .rate = rate,
               .frames = PeriodicNoiseFrames(s, rate),
               .seed = s.noiseSeed.value_or(kDefaultNoiseSeed)};
  if (s.speedMode == kBandPink) key.band = NoiseBandOf(s);
  if (s.channelMode == ChannelMode::kIndependent || s.channelMode == ChannelMode::k90) {
    key.channels = s.channelMode;
  }
  return key;
}

// The magnitudes of bins 0 .. N/2 (0 where the row puts nothing).
std::vector<double> Magnitudes(const NoiseKey& key) {
  const auto half = static_cast<std::size_t>(key.frames / 2);
  std::vector<double> m(half + 1, 0.0);
  for (std::size_t k = 1; k < half; ++k) {
    if (key.code == kBandPink) {
      const double hz = static_cast<double>(k) * key.rate / static_cast<double>(key.frames);
      if (hz < key.band[0] || hz > key.band[1]) continue;
    }
    m[k] = key.code == kPeriodicWhite ? 1.0 : 1.0 / std::sqrt(static_cast<double>(k));
  }
  return m;
}

// The real block whose bins 1 .. N/2 - 1 are half[k] (the mirror images made here), at RMS 1.
std::vector<double> BlockOf(const Spectrum& half, int64_t frames) {
  const auto n = static_cast<std::size_t>(frames);
  Spectrum a(n);
  for (std::size_t k = 1; 2 * k < n; ++k) {
    a[k] = half[k];
    a[n - k] = std::conj(half[k]);
  }
  Radix2Dft(a, +1);
  std::vector<double> x(n);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = a[i].real();
    sum += x[i] * x[i];
  }
  const double scale = sum > 0.0 ? 1.0 / std::sqrt(sum / static_cast<double>(n)) : 0.0;
  for (double& v : x) v *= scale;
  return x;
}

double PeakOf(const std::vector<double>& x) {
  double peak = 0.0;
  for (const double v : x) peak = std::max(peak, std::fabs(v));
  return peak;
}

// The block whose spectrum is half with every bin a quarter cycle ahead.
std::vector<double> QuarterAhead(const Spectrum& half, int64_t frames) {
  Spectrum ahead = half;
  for (Complex& v : ahead) v *= Complex(0.0, 1.0);
  return BlockOf(ahead, frames);
}

// The transform of x clipped at kCrestClip.
Spectrum ClippedSpectrum(const std::vector<double>& x) {
  Spectrum a(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) a[i] = std::clamp(x[i], -kCrestClip, kCrestClip);
  Radix2Dft(a, -1);
  return a;
}

// Band pink's crest rounds: the block clipped at kCrestClip, transformed, its magnitudes given
// back (the clipped block's phases kept, nothing outside the band), until the crest is below
// the target. With quarter, the block a quarter cycle ahead (the right channel in "90
// degrees") is clipped too and its phases, turned back, averaged in, so that both blocks come
// down. The spectrum of the block returned is always the magnitudes asked for; the spectrum of
// the best block is left in half.
std::vector<double> LowerCrest(Spectrum& half, const std::vector<double>& magnitude, int64_t frames,
                               bool quarter) {
  const auto n = static_cast<std::size_t>(frames);
  const auto peakOf = [&](const std::vector<double>& x) {
    return quarter ? std::max(PeakOf(x), PeakOf(QuarterAhead(half, frames))) : PeakOf(x);
  };
  std::vector<double> x = BlockOf(half, frames);
  std::vector<double> best = x;
  double bestPeak = peakOf(x);
  Spectrum bestHalf = half;
  for (int32_t round = 0; round < kCrestRounds && bestPeak > kBandPinkCrestTarget; ++round) {
    Spectrum a = ClippedSpectrum(x);
    if (quarter) {
      const Spectrum b = ClippedSpectrum(QuarterAhead(half, frames));
      for (std::size_t k = 1; 2 * k < n; ++k) a[k] += b[k] * Complex(0.0, -1.0);
    }
    for (std::size_t k = 1; 2 * k < n; ++k) {
      const double m = std::abs(a[k]);
      half[k] = m > 0.0 ? a[k] * (magnitude[k] / m) : Complex(magnitude[k], 0.0);
    }
    x = BlockOf(half, frames);
    const double peak = peakOf(x);
    if (peak < bestPeak) {
      bestPeak = peak;
      best = x;
      bestHalf = half;
    }
  }
  half = bestHalf;
  return best;
}

// One channel's spectrum: the magnitudes with phases drawn from the source.
Spectrum RandomPhases(const std::vector<double>& magnitude, NoiseSource& phases) {
  Spectrum half(magnitude.size());
  for (std::size_t k = 1; k + 1 < magnitude.size(); ++k) {
    // A draw for every bin, also one left empty, so a bin's phase does not depend on the band.
    const double phase = 2.0 * std::numbers::pi * phases.Next();
    half[k] = std::polar(magnitude[k], phase);
  }
  return half;
}

std::shared_ptr<const PeriodicNoiseBlock> Make(const NoiseKey& key) {
  auto block = std::make_shared<PeriodicNoiseBlock>();
  const std::vector<double> magnitude = Magnitudes(key);
  NoiseSource phases(key.seed);
  Spectrum left = RandomPhases(magnitude, phases);
  const bool bound = key.code == kBandPink;
  const bool quarter = key.channels == ChannelMode::k90;
  block->left =
      bound ? LowerCrest(left, magnitude, key.frames, quarter) : BlockOf(left, key.frames);
  if (key.channels == ChannelMode::kIndependent) {
    Spectrum right = RandomPhases(magnitude, phases);
    block->right =
        bound ? LowerCrest(right, magnitude, key.frames, false) : BlockOf(right, key.frames);
  } else if (quarter) {
    block->right = QuarterAhead(left, key.frames);  // each bin's phase plus pi/2
  } else {
    block->right = block->left;
  }
  block->leftPeak = PeakOf(block->left);
  block->rightPeak = PeakOf(block->right);
  return block;
}

template <class T>
void Render(BlockRender<T>& r) {
  Generator& g = r.g;
  g.leftGainUsed = g.selection.leftGain;
  g.rightGainUsed = g.selection.rightGain;
  const std::shared_ptr<const PeriodicNoiseBlock> block = PeriodicNoise(g.selection, r.rate);
  // RMS = gain / sqrt(2) of full scale: a full-scale sine's RMS at 0 dB.
  const long double unit = SampleGrid<T>::kFullScale / std::numbers::sqrt2_v<long double>;
  const long double left = g.selection.leftGain * unit;
  long double right = g.selection.rightGain * unit;
  if (g.selection.channelMode == ChannelMode::k180) right = -right;
  const auto size = static_cast<int64_t>(block->left.size());
  for (int64_t j = 0; j < r.frames; ++j) {
    const auto i = static_cast<std::size_t>(j % size);
    r.out[2 * j] = r.leftRounder(left * block->left[i]);
    r.out[2 * j + 1] = r.rightRounder(right * block->right[i]);
  }
}

}  // namespace

int64_t DefaultNoiseFrames(int32_t rate) {
  int64_t frames = 65536;
  for (int64_t top = 50000; rate > top; top *= 2) frames *= 2;
  return frames;
}

int64_t PeriodicNoiseFrames(const Selection& s, int32_t rate) {
  return s.noiseFrames > 0 ? s.noiseFrames : DefaultNoiseFrames(rate);
}

std::array<double, 2> NoiseBandOf(const Selection& s) {
  if (s.noiseBand[1] > 0.0) return s.noiseBand;
  return {kNoiseBands[0].lowHz, kNoiseBands[0].highHz};
}

int64_t BinsInBand(int32_t rate, int64_t frames, double lowHz, double highHz) {
  int64_t bins = 0;
  for (int64_t k = 1; 2 * k < frames; ++k) {
    const double hz = static_cast<double>(k) * rate / static_cast<double>(frames);
    if (hz >= lowHz && hz <= highHz) ++bins;
  }
  return bins;
}

std::shared_ptr<const PeriodicNoiseBlock> PeriodicNoise(const Selection& s, int32_t rate) {
  // The last block made: the start's level check and the render, and every start after, ask
  // for the same one.
  static std::mutex lock;
  static NoiseKey lastKey;
  static std::shared_ptr<const PeriodicNoiseBlock> last;
  const NoiseKey key = KeyOf(s, rate);
  const std::lock_guard<std::mutex> hold(lock);
  if (last == nullptr || !(key == lastKey)) {
    last = Make(key);
    lastKey = key;
  }
  return last;
}

bool IsPeriodicNoise(SpeedMode code) {
  return code == kPeriodicWhite || code == kPeriodicPink || code == kBandPink;
}

std::string NoiseLevelProblem(const Selection& s) {
  if (!IsPeriodicNoise(s.speedMode)) return {};
  const int32_t rate = s.format.sampleRate;
  const int64_t frames = PeriodicNoiseFrames(s, rate);
  if (frames < kMinNoiseFrames || frames > kMaxNoiseFrames || (frames & (frames - 1)) != 0) {
    return {};  // the options refuse such a length; the renderer makes what it is given
  }
  if (s.speedMode == kBandPink) {
    const std::array<double, 2> band = NoiseBandOf(s);
    if (BinsInBand(rate, frames, band[0], band[1]) == 0) return {};
  }
  const std::shared_ptr<const PeriodicNoiseBlock> block = PeriodicNoise(s, rate);
  const double peak = std::max(s.leftGain > 0.0L ? block->leftPeak : 0.0,
                               s.rightGain > 0.0L ? block->rightPeak : 0.0);
  const long double gain = std::max(s.leftGain, s.rightGain);
  const long double peakFs = gain / std::numbers::sqrt2_v<long double> * peak;
  if (peakFs <= 1.0L) return {};
  // The least level below full scale that fits, in the level's steps (0.1 dB, whole dB in the
  // default format), rounded up.
  const double least = 20.0 * std::log10(peak / std::numbers::sqrt2);
  const double step = AllowsFineValues(s.format) ? 0.1 : 1.0;
  const double fits = std::ceil(least / step - 1e-9) * step;
  char text[400];
  std::snprintf(text, sizeof text,
                "%s: this noise peaks %.2f dB above its RMS, so at %.1f dB below full scale "
                "(RMS, a full-scale sine being 0 dB) it would peak %.2f dB above full scale; "
                "give a level of at least %.*f dB",
                std::string(kNoiseLevelProblemStart).c_str(), 20.0 * std::log10(peak),
                -20.0 * std::log10(static_cast<double>(gain)),
                20.0 * std::log10(static_cast<double>(peakFs)), step < 1.0 ? 1 : 0, fits);
  return text;
}

std::string PeriodicNoiseCaption(const Selection& s) {
  const int64_t frames = PeriodicNoiseFrames(s, s.format.sampleRate);
  std::string text = std::to_string(frames) + " frames, seed " +
                     std::to_string(s.noiseSeed.value_or(kDefaultNoiseSeed));
  if (s.speedMode != kBandPink) return text;
  const std::array<double, 2> band = NoiseBandOf(s);
  char edges[64];
  std::snprintf(edges, sizeof edges, "%g .. %g Hz, ", band[0], band[1]);
  return edges + text;
}

void RenderPeriodicNoise(const BlockJob& job) {
  job.Visit([](auto& r) { Render(r); });
}

}  // namespace tessimar
