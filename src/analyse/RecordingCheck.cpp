// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/RecordingCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace tessimar::analyse {

// Decides whether a recording can be read at all, returning the first problem found: no frames,
// then clipping, then silence. One pass gathers both the energy and the runs at the limit. A
// channel allowed to be silent leaves before the level test but after the clipping test.
std::string RecordingProblem(std::span<const double> x, double clipLevel, double rate,
                             double lowestHz, bool silenceAllowed) {
  if (x.empty()) return "the recording holds no frames";
  // The encoding's step over full scale (float: its 24-bit mantissa).
  const double step = clipLevel < 1.0 ? 1.0 - clipLevel : std::ldexp(1.0, -24);
  // Near its crest a sine stays within q of its peak for 2 sqrt(2q) radians, here turned into
  // samples. 16-bit at 44.1 kHz and 20 Hz gives about 5.5, so a run needs 6; at 1 kHz it gives 0.1
  // and kClipRun decides.
  const double held = 2.0 * std::sqrt(2.0 * step) * rate / (2.0 * std::numbers::pi * lowestHz);
  const int64_t clipRun = std::max<int64_t>(kClipRun, 1 + static_cast<int64_t>(std::floor(held)));
  double sum = 0.0;
  int64_t runs = 0;
  int64_t firstRun = -1;
  int64_t run = 0;
  // A hair below the limit, so that a float file scaled to exactly full scale counts too.
  const double limit = clipLevel * (1.0 - 1e-7);
  for (std::size_t n = 0; n < x.size(); ++n) {
    sum += x[n] * x[n];
    if (std::fabs(x[n]) >= limit) {
      // Equality counts a long run once, when it reaches clipRun; its start lies clipRun - 1
      // samples back.
      if (++run == clipRun) {
        ++runs;
        if (firstRun < 0) firstRun = static_cast<int64_t>(n) - (clipRun - 1);
      }
    } else {
      run = 0;
    }
  }
  char text[200];
  if (runs > 0) {
    std::snprintf(text, sizeof text,
                  "the recording is clipped: %lld run%s of samples at full scale, the first at "
                  "%.3f s; record it again at a lower level",
                  static_cast<long long>(runs), runs == 1 ? "" : "s",
                  static_cast<double>(firstRun) / rate);
    return text;
  }
  if (silenceAllowed) return {};
  // RMS against a full-scale sine's (1 / sqrt 2).
  const double rms = std::sqrt(sum / static_cast<double>(x.size()));
  // -1000 stands in for the logarithm of zero and still falls below the threshold.
  const double db = rms > 0.0 ? 20.0 * std::log10(rms * std::sqrt(2.0)) : -1000.0;
  if (db < kSilentRmsDb) {
    if (rms == 0.0) return "the recording is silent: every sample is zero";
    std::snprintf(text, sizeof text,
                  "the recording is silent: its level is %.1f dBFS, below %.0f dBFS", db,
                  kSilentRmsDb);
    return text;
  }
  return {};
}

}  // namespace tessimar::analyse
