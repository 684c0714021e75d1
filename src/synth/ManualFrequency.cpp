// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/ManualFrequency.h"

#include <cmath>

#include "synth/FineValue.h"
#include "synth/Generator.h"

namespace tessimar {

long double BarFrequency(int32_t min, int32_t max, int32_t position, int32_t f1, int32_t f2,
                         bool sweepLinear) {
  const int64_t d = static_cast<int64_t>(max) - position;
  const int64_t r = static_cast<int64_t>(max) - min;
  if (r == 0) return f1;  // a bar with a single position stands at f1
  if (sweepLinear) {
    const int64_t span = (static_cast<int64_t>(f2) - f1) * d;  // whole hertz
    return static_cast<long double>(span) / static_cast<long double>(r) + f1;
  }
  // The ratio needs positive frequencies; below 1 Hz both ends count as 1 Hz.
  const long double lo = f1 < 1 ? 1.0L : static_cast<long double>(f1);
  const long double hi = f2 < 1 ? 1.0L : static_cast<long double>(f2);
  return std::exp(std::log(hi / lo) * static_cast<long double>(d) / static_cast<long double>(r)) *
         lo;
}

long double FineBarFrequency(int32_t min, int32_t max, int32_t position, long double f1,
                             long double f2, bool sweepLinear) {
  const int64_t d = static_cast<int64_t>(max) - position;
  const int64_t r = static_cast<int64_t>(max) - min;
  if (r == 0) return f1;
  if (sweepLinear) {
    return (f2 - f1) * static_cast<long double>(d) / static_cast<long double>(r) + f1;
  }
  const long double lo = f1 < 1.0L ? 1.0L : f1;
  const long double hi = f2 < 1.0L ? 1.0L : f2;
  return std::exp(std::log(hi / lo) * static_cast<long double>(d) / static_cast<long double>(r)) *
         lo;
}

void ManualBars::SetUp(int32_t stepCount) {
  left.max = stepCount;
  left.min = 1;
  right.max = left.max;
  right.min = 1;
  left.position = left.max;
  right.position = right.max;
}

bool ManualBars::MoveBar(bool isLeft, int32_t position) {
  (isLeft ? left : right).position = position;
  return true;
}

void ManualBarChanged(Generator& g, ManualBarPair& bars, bool left) {
  const TrackBarState bar = bars.Bar(left);
  // Whole hertz; the thousandths of another format kept when there are any.
  const bool fine = g.selection.f1Millis != 0 || g.selection.f2Millis != 0;
  const long double hz =
      fine ? FineBarFrequency(bar.min, bar.max, bar.position, StartHertz(g.selection),
                              EndHertz(g.selection), g.selection.sweepLinear)
           : BarFrequency(bar.min, bar.max, bar.position, g.selection.f1, g.selection.f2,
                          g.selection.sweepLinear);
  (left ? g.run.leftFrequency : g.run.rightFrequency) = hz;
  bars.FrequencyShown(left, hz);
  if (g.selection.lockFrequencies && bars.Bar(!left).position != bar.position) {
    bars.MoveBar(!left, bar.position);
    // Whether or not the other bar could follow, its channel takes this bar's frequency, as the
    // moved bar's handler gives it.
    (left ? g.run.rightFrequency : g.run.leftFrequency) = hz;
  }
}

void ApplyManualBars(Generator& g, ManualBarPair& bars) {
  ManualBarChanged(g, bars, true);
  if (!g.selection.lockFrequencies || bars.Bar(true).position == bars.Bar(false).position) {
    ManualBarChanged(g, bars, false);
  }
}

}  // namespace tessimar
