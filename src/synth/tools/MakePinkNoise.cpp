// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time generator of the built-in pink-noise block.
//
// Writes a C++ source defining tessimar::PinkNoiseBlock(): 57330 mono 16-bit samples with
// RMS 7362, peak exactly 28508 (no sample at -32768, none at or below -28508), mean +231, a
// spectrum falling a little over 3 dB per octave up to 16 kHz and steeply above, so that the
// power per octave band stays within about 1 dB of the 1 kHz band from 31.5 Hz to 22 kHz,
// and a loop jump (last sample to first) no larger than an ordinary sample-to-sample change.
//
// The output must be the same in every build: the noise comes from an integer generator with a
// fixed seed, the filters are plain double multiply/add with literal coefficients, and the
// spectrum check uses an FFT whose twiddles come from square roots only (IEEE-exact), so no
// libm transcendental can make two builds pick different blocks. Compile without
// floating-point contraction.
//
// Usage: MakePinkNoise <output.cpp>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFrames = 57330;
constexpr int kWarmUp = 44100;  // filter settling before the first usable sample
constexpr double kTargetRms = 7362.0;
constexpr int kTargetPeak = 28508;
constexpr double kTargetMean = 231.0;
constexpr double kPeakSlack = 60;            // how far the scaled peak may be moved to 28508
constexpr double kMaxBandRatio = 1.3182567;  // 10^(1.2 / 10): octave bands within 1.2 dB
constexpr double kMaxJumpPerDiffRms = 1.5;   // loop jump / RMS of sample-to-sample changes

// splitmix64: a small integer generator, the same everywhere.
struct SplitMix64 {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [-1, 1), exact in double.
  double Uniform() {
    return static_cast<double>(static_cast<int64_t>(Next() >> 11) - (int64_t{1} << 52)) * 0x1.0p-52;
  }
};

// White to pink: a parallel bank of one-pole low-passes giving -3 dB per octave from about
// 10 Hz to 20 kHz, followed by three first-order shelves: two gentle cuts (around 300 Hz and
// 1.5 kHz) that steepen the slope to about -3.1 dB per octave, and one above 19 kHz that makes
// the top of the band fall at about -8 dB per octave.
class PinkFilter {
 public:
  double Step(double white) {
    b0_ = 0.99886 * b0_ + white * 0.0555179;
    b1_ = 0.99332 * b1_ + white * 0.0750759;
    b2_ = 0.96900 * b2_ + white * 0.1538520;
    b3_ = 0.86650 * b3_ + white * 0.3104856;
    b4_ = 0.55000 * b4_ + white * 0.5329522;
    b5_ = -0.7616 * b5_ - white * 0.0168980;
    double x = b0_ + b1_ + b2_ + b3_ + b4_ + b5_ + b6_ + white * 0.5362;
    b6_ = white * 0.115926;
    x = shelf300_.Step(x);
    x = shelf1500_.Step(x);
    return shelf19k_.Step(x);
  }

 private:
  // y = b0 x + b1 x[-1] - a1 y[-1]
  struct Shelf {
    double b0, b1, a1;
    double x1 = 0, y1 = 0;
    double Step(double x) {
      const double y = b0 * x + b1 * x1 - a1 * y1;
      x1 = x;
      y1 = y;
      return y;
    }
  };
  double b0_ = 0, b1_ = 0, b2_ = 0, b3_ = 0, b4_ = 0, b5_ = 0, b6_ = 0;
  Shelf shelf300_{0.9623316604920008, -0.9204770222551385, -0.9581453617631377};
  Shelf shelf1500_{0.9649932268856541, -0.7712448016496914, -0.8062515747640373};
  Shelf shelf19k_{0.953993429337913, 0.684329422998342, 0.6383228523362552};
};

struct Character {
  double rms = 0, mean = 0, diffRms = 0, diffMax = 0, jump = 0;
  int maxValue = 0, minValue = 0;
};

Character Measure(const std::vector<int16_t>& s) {
  Character c;
  double sum = 0, sumSq = 0, dSq = 0;
  c.maxValue = s[0];
  c.minValue = s[0];
  for (int i = 0; i < kFrames; ++i) {
    sum += s[i];
    sumSq += static_cast<double>(s[i]) * s[i];
    if (s[i] > c.maxValue) c.maxValue = s[i];
    if (s[i] < c.minValue) c.minValue = s[i];
    if (i > 0) {
      const double d = static_cast<double>(s[i]) - s[i - 1];
      dSq += d * d;
      if (std::fabs(d) > c.diffMax) c.diffMax = std::fabs(d);
    }
  }
  c.mean = sum / kFrames;
  c.rms = std::sqrt(sumSq / kFrames);
  c.diffRms = std::sqrt(dSq / (kFrames - 1));
  c.jump = std::fabs(static_cast<double>(s[kFrames - 1]) - s[0]);
  return c;
}

// In-place radix-2 FFT. The twiddle of each stage comes from the one before by the half-angle
// formulas, which need only square roots.
void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  double c = -1.0;  // cos(2 pi / len), starting at len = 2
  double s = 0.0;   // sin(2 pi / len)
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w(c, -s);
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> t(1.0, 0.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * t;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        t *= w;
      }
    }
    if (len == 2) {  // next angle pi / 2
      c = 0.0;
      s = 1.0;
    } else {
      const double half = std::sqrt((1.0 + c) * 0.5);
      s = s / (2.0 * half);
      c = half;
    }
  }
}

// Octave bands (edges fc / sqrt 2 .. fc x sqrt 2, the top one 11025 .. 22050 Hz) whose power is
// compared with the 1 kHz band.
struct Band {
  double lo, hi;
};
constexpr double kRoot2 = 1.4142135623730951;
const Band kBands[] = {{31.5 / kRoot2, 31.5 * kRoot2}, {63 / kRoot2, 63 * kRoot2},
                       {125 / kRoot2, 125 * kRoot2},   {250 / kRoot2, 250 * kRoot2},
                       {500 / kRoot2, 500 * kRoot2},   {2000 / kRoot2, 2000 * kRoot2},
                       {4000 / kRoot2, 4000 * kRoot2}, {8000 / kRoot2, 8000 * kRoot2},
                       {16000 / kRoot2, 22050},        {11025, 22050}};

// Largest band-power ratio to the 1 kHz band, as a power ratio >= 1 in either direction.
double WorstBandRatio(const std::vector<int16_t>& s) {
  constexpr std::size_t kN = 65536;  // the block, zero-padded
  std::vector<std::complex<double>> a(kN);
  double mean = 0;
  for (int i = 0; i < kFrames; ++i) mean += s[i];
  mean /= kFrames;
  for (int i = 0; i < kFrames; ++i) a[i] = s[i] - mean;
  Fft(a);
  auto power = [&](double lo, double hi) {
    double p = 0;
    for (std::size_t k = 1; k <= kN / 2; ++k) {
      const double f = static_cast<double>(k) * 44100.0 / kN;
      if (f >= lo && f < hi) p += std::norm(a[k]);
    }
    return p;
  };
  const double ref = power(1000 / kRoot2, 1000 * kRoot2);
  double worst = 1;
  for (const Band& b : kBands) {
    const double ratio = power(b.lo, b.hi) / ref;
    const double dev = ratio >= 1 ? ratio : 1 / ratio;
    if (dev > worst) worst = dev;
  }
  return worst;
}

// Scales one window of filtered noise to the target character; false when it cannot meet it.
bool Shape(const double* x, std::vector<int16_t>& out) {
  double mean = 0;
  for (int i = 0; i < kFrames; ++i) mean += x[i];
  mean /= kFrames;
  double acSq = 0, top = -1e300, bottom = 1e300;
  for (int i = 0; i < kFrames; ++i) {
    const double v = x[i] - mean;
    acSq += v * v;
    if (v > top) top = v;
    if (v < bottom) bottom = v;
  }
  const double acRms = std::sqrt(acSq / kFrames);
  const double targetAcRms = std::sqrt(kTargetRms * kTargetRms - kTargetMean * kTargetMean);
  // The scaled positive peak has to land within a few units of 28508 and clearly above the
  // negative one, so that setting it exactly changes nothing audible.
  const double scale = targetAcRms / acRms;
  const double scaledTop = top * scale + kTargetMean;
  if (scaledTop < kTargetPeak - kPeakSlack || scaledTop > kTargetPeak + kPeakSlack) return false;
  if (-bottom * scale - kTargetMean >= kTargetPeak - 1000) return false;

  out.assign(kFrames, 0);
  int peakAt = 0;
  for (int i = 0; i < kFrames; ++i) {
    const double v = std::nearbyint((x[i] - mean) * scale + kTargetMean);
    out[i] = static_cast<int16_t>(v > kTargetPeak ? kTargetPeak : v);
    if (out[i] > out[peakAt]) peakAt = i;
  }
  out[peakAt] = kTargetPeak;

  // Rounding may leave the mean a unit off; shift everything but the peak by that unit.
  Character c = Measure(out);
  const long long meanError = std::llround(c.mean) - static_cast<long long>(kTargetMean);
  if (meanError != 0) {
    for (int i = 0; i < kFrames; ++i) {
      if (i != peakAt) out[i] = static_cast<int16_t>(out[i] - meanError);
    }
    c = Measure(out);
  }
  if (std::llround(c.mean) != static_cast<long long>(kTargetMean)) return false;
  if (std::llround(c.rms) != static_cast<long long>(kTargetRms)) return false;
  if (c.maxValue != kTargetPeak || c.minValue <= -kTargetPeak) return false;
  if (c.jump > kMaxJumpPerDiffRms * c.diffRms) return false;
  return WorstBandRatio(out) <= kMaxBandRatio;
}

// Tries seeds 1, 2, ... and, within each seed's stream, start offsets in steps of 10 ms.
bool FindBlock(std::vector<int16_t>& block, uint64_t& seedUsed, int& offsetUsed) {
  constexpr int kOffsets = 200;
  constexpr int kOffsetStep = 441;
  std::vector<double> stream(static_cast<std::size_t>(kFrames + kOffsets * kOffsetStep));
  for (uint64_t seed = 1; seed <= 500; ++seed) {
    SplitMix64 rng{seed};
    PinkFilter filter;
    for (int i = 0; i < kWarmUp; ++i) filter.Step(rng.Uniform());
    for (double& v : stream) v = filter.Step(rng.Uniform());
    for (int k = 0; k < kOffsets; ++k) {
      if (Shape(stream.data() + k * kOffsetStep, block)) {
        seedUsed = seed;
        offsetUsed = k * kOffsetStep;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
    return 2;
  }
  std::vector<int16_t> block;
  uint64_t seed = 0;
  int offset = 0;
  if (!FindBlock(block, seed, offset)) {
    std::fprintf(stderr, "MakePinkNoise: no block met every criterion\n");
    return 1;
  }
  FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fprintf(f,
                         "// Generated at build time by MakePinkNoise (seed %llu, offset %d).\n"
                         "#include <cstdint>\n\n#include \"synth/Noise.h\"\n\n"
                         "namespace tessimar {\nnamespace {\n"
                         "const int16_t kPinkNoiseSamples[%d] = {\n",
                         static_cast<unsigned long long>(seed), offset, kFrames) > 0;
  for (int i = 0; i < kFrames && ok; ++i) {
    ok = std::fprintf(f, "%d,%s", block[i], (i % 16 == 15) ? "\n" : "") > 0;
  }
  ok = ok && std::fprintf(f,
                          "};\n}  // namespace\n\n"
                          "const int16_t* PinkNoiseBlock() { return kPinkNoiseSamples; }\n\n"
                          "}  // namespace tessimar\n") > 0;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "MakePinkNoise: writing %s failed\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
