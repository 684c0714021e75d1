// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/TwoToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analyse/PeriodicSpectrum.h"

namespace tessimar::analyse {
namespace {

// The pair must carry at least ten times the power of everything else recorded (DC left out).
constexpr double kMinSignalOverRest = 10.0;

// The least share of the recording a refusal names (-200 dB): none at all reads as that.
constexpr double kLeastShare = 1e-20;

// The floor keeps the logarithm finite: an amplitude of exactly 0 reads as -6000 dB instead of
// minus infinity.
double AmplitudeDb(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-300)); }

}  // namespace

std::string AnalyseTwoTone(std::span<const double> recorded, int32_t rate, int64_t lowHz,
                           int64_t highHz, ImdMethod method, TwoToneReading& out) {
  out = TwoToneReading{};
  out.method = method;
  out.lowHz = lowHz;
  out.highHz = highHz;
  PeriodicSpectrum sp;
  // A block of rate frames lasts one second, which puts the bins 1 Hz apart, so tones and products
  // in whole hertz each have a bin of their own.
  if (std::string problem = ReadWholeBlocks(recorded, rate, rate, sp); !problem.empty()) {
    return problem;
  }
  out.firstFrame = sp.firstFrame;
  out.frames = sp.blocks * sp.period;

  const double low = sp.Amplitude(lowHz);
  const double high = sp.Amplitude(highHz);
  double rest = 0.0;
  for (std::size_t k = 1; k < sp.bins.size(); ++k) rest += sp.PowerAt(k);
  // Half a sine's squared amplitude is its mean square, so the pair's share can be taken out of
  // the summed bin powers, leaving everything else.
  const double tones = 0.5 * (low * low + high * high);
  rest -= tones;
  // The ratio alone would let a single tone pass: with low 0, high 1 and rest 0, tones is 0.5 and
  // nothing exceeds it. Past this point high and low + high are above 0, as the divisions below
  // need.
  if (tones < kMinSignalOverRest * rest || low <= 0.0 || high <= 0.0) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "the recording does not hold the reference's pair of %lld Hz and %lld Hz: "
                  "they carry %.1f dB of what was recorded",
                  static_cast<long long>(lowHz), static_cast<long long>(highHz),
                  10.0 * std::log10(std::max(tones / (tones + rest), kLeastShare)));
    return text;
  }
  out.lowDbfs = AmplitudeDb(low);
  out.highDbfs = AmplitudeDb(high);

  // Doubling hz rather than halving rate stays exact for an odd rate; at 48000 a product on 24000
  // Hz is left out.
  auto inBand = [rate](int64_t hz) { return hz > 0 && 2 * hz < rate; };
  if (method == ImdMethod::kSidebands) {
    double sum = 0.0;
    // For 60 Hz and 7000 Hz, n = 2 gives 6880 and 7120 Hz, both of order 3.
    for (int n = 1; n <= 4; ++n) {
      for (const int sign : {-1, 1}) {
        const int64_t hz = highHz + sign * n * lowHz;
        if (!inBand(hz)) continue;
        const double a = sp.Amplitude(hz);
        sum += a * a;
        const std::string name =
            std::string(sign < 0 ? "fh-" : "fh+") + (n > 1 ? std::to_string(n) : "") + "fl";
        out.products.push_back(
            {.order = n + 1, .hz = hz, .name = name, .db = AmplitudeDb(a / high)});
      }
    }
    // Sidebands of 0.003 and 0.004 beside a high tone of 0.1 give 0.005 / 0.1, that is 5 % or
    // about -26 dB.
    const double ratio = std::sqrt(sum) / high;
    out.imdDb = AmplitudeDb(ratio);
    out.imdPercent = 100.0 * ratio;
    return {};
  }
  const double reference = low + high;
  struct Product {
    int order;
    int64_t hz;
    const char* name;
  };
  // For 19000 Hz and 20000 Hz these lie at 1000, 18000 and 21000 Hz.
  const Product products[] = {{2, highHz - lowHz, "f2-f1"},
                              {3, 2 * lowHz - highHz, "2f1-f2"},
                              {3, 2 * highHz - lowHz, "2f2-f1"}};
  // d2 and d3 add plain amplitudes, while sum adds squares for the RMS figure, so imdDb does not
  // follow from d2 and d3 alone.
  double d2 = 0.0;
  double d3 = 0.0;
  double sum = 0.0;
  for (const Product& p : products) {
    if (!inBand(p.hz)) continue;
    const double a = sp.Amplitude(p.hz);
    (p.order == 2 ? d2 : d3) += a;
    sum += a * a;
    out.products.push_back(
        {.order = p.order, .hz = p.hz, .name = p.name, .db = AmplitudeDb(a / reference)});
  }
  out.d2Db = AmplitudeDb(d2 / reference);
  out.d2Percent = 100.0 * d2 / reference;
  out.d3Db = AmplitudeDb(d3 / reference);
  out.d3Percent = 100.0 * d3 / reference;
  out.imdDb = AmplitudeDb(std::sqrt(sum) / reference);
  out.imdPercent = 100.0 * std::sqrt(sum) / reference;
  return {};
}

}  // namespace tessimar::analyse
