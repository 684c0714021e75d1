// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/SweepAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "analyse/Deconvolution.h"
#include "analyse/WindowedDft.h"

namespace tessimar::analyse {
namespace {

// The linear window reaches this far behind the impulse (s): long enough for the band kernel's
// lowest frequencies and a device that settles within tens of milliseconds; a room's response
// is longer, and a longer window adds noise.
constexpr double kPostSeconds = 0.5;
// and at most this far ahead of it (s), for the kernel's other half and a device's pre-ringing.
constexpr double kPreSeconds = 0.5;
// Share of the gap to the neighbouring impulse a window may cover on that side.
constexpr double kGapShare = 0.45;
// Length of the impulse excerpt: before and after the peak (s).
constexpr double kImpulseBefore = 0.002;
constexpr double kImpulseAfter = 0.03;

double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-300)); }

// Index of the largest magnitude.
std::size_t PeakIndex(const std::vector<double>& v) {
  std::size_t best = 0;
  double most = -1.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double m = std::fabs(v[i]);
    if (m > most) {
      most = m;
      best = i;
    }
  }
  return best;
}

// The peak's position with the fraction of a parabola through |v| at i - 1, i, i + 1.
double FinePeak(const std::vector<double>& v, std::size_t i) {
  if (i == 0 || i + 1 >= v.size()) return static_cast<double>(i);
  const double a = std::fabs(v[i - 1]);
  const double b = std::fabs(v[i]);
  const double c = std::fabs(v[i + 1]);
  const double d = a - 2.0 * b + c;
  if (d == 0.0) return static_cast<double>(i);
  return static_cast<double>(i) + 0.5 * (a - c) / d;
}

// length values of v from first on, zero where they run off v.
std::vector<double> Stretch(const std::vector<double>& v, int64_t first, std::size_t length) {
  std::vector<double> out(length, 0.0);
  for (std::size_t j = 0; j < length; ++j) {
    const int64_t i = first + static_cast<int64_t>(j);
    if (i >= 0 && i < static_cast<int64_t>(v.size())) out[j] = v[static_cast<std::size_t>(i)];
  }
  return out;
}

struct Window {
  int64_t before = 0;  // frames ahead of the centre
  int64_t after = 0;   // frames from the centre on
  std::vector<double> w;
};

Window MakeWindow(int64_t before, int64_t after, int64_t riseShare, int64_t fallShare) {
  Window win{.before = before, .after = after, .w = {}};
  const int64_t length = before + after;
  win.w.resize(static_cast<std::size_t>(length));
  TaperedWindow(length, before / riseShare, after / fallShare, win.w);
  return win;
}

}  // namespace

std::string AnalyseSweep(std::span<const double> recorded, const PlayedSweep& played,
                         SweepReading& out) {
  out = SweepReading{};
  const SweepShape& shape = played.shape;
  const double rate = shape.rate;
  const int64_t n = shape.sweepFrames;
  const int64_t passFrames = shape.leadFrames + n;
  char text[240];
  if (!shape.exponential || shape.L <= 0.0 || n < 16) {
    return "the reference is not a rising synchronized sweep";
  }
  if (static_cast<int64_t>(recorded.size()) < passFrames) {
    std::snprintf(text, sizeof text,
                  "the recording is too short: %.3f s, while the sweep's pass (lead-in and sweep) "
                  "lasts %.3f s",
                  static_cast<double>(recorded.size()) / rate,
                  static_cast<double>(passFrames) / rate);
    return text;
  }

  std::vector<double> pass(static_cast<std::size_t>(passFrames), 0.0);
  for (int64_t j = 0; j < n; ++j) {
    pass[static_cast<std::size_t>(shape.leadFrames + j)] =
        played.peak * SweepValue(shape, j, played.quarterAhead);
  }
  std::vector<double> inverse(static_cast<std::size_t>(n));
  for (int64_t m = 0; m < n; ++m) inverse[static_cast<std::size_t>(m)] = InverseValue(shape, m);

  const SweepDeconvolution deconvolved =
      DeconvolveSweep(recorded, pass, inverse, shape, played.peak);
  const std::vector<double>& d = deconvolved.recording;
  const std::vector<double>& r = deconvolved.kernel;

  const std::size_t p = PeakIndex(d);
  const auto pr = static_cast<std::size_t>(deconvolved.centre);
  const double gap2 = shape.L * std::log(2.0) * rate;  // frames to the 2nd harmonic's impulse
  const int64_t harmonicsSpan =
      static_cast<int64_t>(std::ceil(shape.L * std::log(kLastHarmonic + 1.0) * rate));
  const auto post = static_cast<int64_t>(std::llround(kPostSeconds * rate));

  // How far the impulse stands out: the RMS of everything but the impulses.
  {
    const int64_t lo = static_cast<int64_t>(p) - harmonicsSpan;
    const int64_t hi = static_cast<int64_t>(p) + post;
    double sum = 0.0;
    int64_t count = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
      const auto ii = static_cast<int64_t>(i);
      if (ii >= lo && ii < hi) continue;
      sum += d[i] * d[i];
      ++count;
    }
    const double rest = count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    out.prominenceDb = rest > 0.0 ? Db(std::fabs(d[p]) / rest) : 300.0;
  }
  if (out.prominenceDb < kMinImpulseProminenceDb) {
    std::snprintf(text, sizeof text,
                  "the recording does not hold the reference's sweep: after deconvolution no "
                  "impulse stands out (%.1f dB over the rest, %.0f dB needed)",
                  out.prominenceDb, kMinImpulseProminenceDb);
    return text;
  }
  out.delayFrames = static_cast<int64_t>(p) - static_cast<int64_t>(pr);
  out.delayFine = FinePeak(d, p) - static_cast<double>(pr);
  const int64_t sweepStart = shape.leadFrames + out.delayFrames;
  if (sweepStart < 0 || sweepStart + n > static_cast<int64_t>(recorded.size())) {
    std::snprintf(text, sizeof text,
                  "the recording misses the sweep's %s: its sweep runs from %.3f s to %.3f s of a "
                  "%.3f s recording",
                  sweepStart < 0 ? "start" : "end", static_cast<double>(sweepStart) / rate,
                  static_cast<double>(sweepStart + n) / rate,
                  static_cast<double>(recorded.size()) / rate);
    return text;
  }

  // The linear window, the same around both impulses.
  const auto before = static_cast<int64_t>(std::min(kGapShare * gap2, kPreSeconds * rate));
  const Window linear = MakeWindow(before, post, 2, 4);
  const auto dStart = static_cast<int64_t>(p) - linear.before;
  const auto rStart = static_cast<int64_t>(pr) - linear.before;
  const std::vector<double> dLin = Stretch(d, dStart, linear.w.size());
  const std::vector<double> rLin = Stretch(r, rStart, linear.w.size());
  auto response = [&](double hz) {
    const auto [num, den] = DftPairAt(dLin, rLin, linear.w, hz / rate);
    return num / den;
  };
  for (int i = 0;; ++i) {
    const double hz = shape.f1 * std::exp2(i / 24.0);
    if (hz > shape.f2 * (1.0 + 1e-9)) break;
    const std::complex<double> h = response(hz);
    out.response.push_back(
        {.hz = hz, .db = Db(std::abs(h)), .degrees = std::arg(h) * 180.0 / std::numbers::pi});
  }
  const double at = (shape.f1 <= 1000.0 && shape.f2 >= 1000.0) ? 1000.0 : shape.f1;
  out.gainAt1kDb = Db(std::abs(response(at)));

  // Each harmonic's window stops short of its neighbours' impulses.
  const double top = std::min(shape.f2, 0.45 * rate);
  for (int k = kFirstHarmonic; k <= kLastHarmonic; ++k) {
    const double centre =
        static_cast<double>(p) - shape.L * std::log(static_cast<double>(k)) * rate;
    const auto ahead = static_cast<int64_t>(kGapShare * shape.L * std::log((k + 1.0) / k) * rate);
    const auto behind = static_cast<int64_t>(kGapShare * shape.L * std::log(k / (k - 1.0)) * rate);
    const Window win = MakeWindow(std::max<int64_t>(ahead, 4), std::max<int64_t>(behind, 4), 2, 2);
    const int64_t c = std::llround(centre);
    const std::vector<double> dk = Stretch(d, c - win.before, win.w.size());
    const std::vector<double> rk = Stretch(r, static_cast<int64_t>(pr) - win.before, win.w.size());
    for (int i = 0;; ++i) {
      const double hz = 2.0 * shape.f1 * std::exp2(i / 12.0);
      if (k * hz > top) break;
      const auto [num, den] = DftPairAt(dk, rk, win.w, k * hz / rate);
      const double harmonic = std::abs(num) / std::abs(den);
      // 2 F1 x 2^(i/12) is the response's point 24 + 2i (1/24 octave from F1).
      const auto at = static_cast<std::size_t>(24 + 2 * i);
      const double fundamental = at < out.response.size()
                                     ? std::pow(10.0, out.response[at].db / 20.0)
                                     : std::abs(response(hz));
      out.harmonics[static_cast<std::size_t>(k - kFirstHarmonic)].push_back(
          {.hz = hz, .dbc = Db(harmonic / fundamental)});
    }
  }

  // The impulse response itself, through the smooth band.
  out.impulseFirst = -static_cast<int64_t>(std::llround(kImpulseBefore * rate));
  const auto length =
      static_cast<std::size_t>(std::llround((kImpulseBefore + kImpulseAfter) * rate));
  out.impulse = Stretch(d, static_cast<int64_t>(p) + out.impulseFirst, length);
  return {};
}

}  // namespace tessimar::analyse
