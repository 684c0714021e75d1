// SPDX-License-Identifier: GPL-3.0-or-later
// The precise oscillator's error table: every sample of every step of a slow plan (20 Hz to
// 20 kHz, logarithmic, the phase running on from step to step) at 44.1, 96 and 192 kHz, the
// sine against the long-double library sine of the same 64-bit phase, for the oscillator's
// sine (PreciseSine.h) and for the library sine of the phase in double it replaced. The errors
// are given in units of the 24-bit LSB (1 / 8388607 of full scale) and of the float LSB at full
// scale (2^-24, a float's spacing just below 1.0).
// Usage: tessimar_precise_error [SECONDS]   (the plan's duration, 5..3600, default 600)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "WideSweep.h"
#include "synth/Generator.h"
#include "synth/PreciseOscillator.h"
#include "synth/PreciseSine.h"
#include "synth/StartPlan.h"
#include "synth/SteppedSignal.h"

namespace {

using namespace tessimar;

constexpr long double kRadiansPerUnit =
    2.0L * std::numbers::pi_v<long double> / 18446744073709551616.0L;

// The library sine in double of the phase taken as -pi .. pi, as the oscillator had it.
double LibrarySine(uint64_t phase) {
  constexpr double kUnit = 2.0 * std::numbers::pi / 18446744073709551616.0;
  return std::sin(static_cast<double>(static_cast<int64_t>(phase)) * kUnit);
}

struct Errors {
  long double most = 0.0L;
  long double sum = 0.0L;
  void Add(long double e) {
    most = std::max(most, e);
    sum += e;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int32_t seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  Generator g;
  testing::SetUpWideSweep(g, kSlow);
  const SlowPlan plan = CheckSlowPlan(180, seconds, true);
  g.selection.stepCount = plan.stepCount;
  g.selection.stepMillis = plan.stepMillis;
  const std::vector<long double> hz = PlanFrequencies(g.selection);
  std::printf("Slow plan of %d s: %d steps of %d ms, 20 Hz .. 20 kHz, every sample of every step\n",
              seconds, plan.stepCount, plan.stepMillis);
  std::printf("against sinl of the 64-bit phase; errors in LSB (max abs / mean abs)\n\n");
  std::printf("| rate | samples | sine | 24-bit LSB, max | 24-bit LSB, mean | float LSB, max |\n");
  std::printf("|---|---|---|---|---|---|\n");
  constexpr long double kLsb24 = 8388607.0L;
  constexpr long double kLsbFloat = 16777216.0L;
  for (const int32_t rate : {44100, 96000, 192000}) {
    Errors table;
    Errors library;
    int64_t count = 0;
    uint64_t phase = 0;
    const int64_t frames = StepFramesAt(g.selection, rate);
    for (const long double f : hz) {
      const uint64_t increment = PrecisePhaseIncrement(f, rate);
      for (int64_t n = 0; n < frames; ++n) {
        const long double exact = std::sin(static_cast<long double>(phase) * kRadiansPerUnit);
        table.Add(std::fabs(static_cast<long double>(PreciseSine(phase)) - exact));
        library.Add(std::fabs(static_cast<long double>(LibrarySine(phase)) - exact));
        phase += increment;
        ++count;
      }
    }
    for (const auto& [name, e] :
         {std::pair{"table and series", table}, std::pair{"library, double", library}}) {
      std::printf("| %d Hz | %lld | %s | %.3Lg | %.3Lg | %.3Lg |\n", rate,
                  static_cast<long long>(count), name, e.most * kLsb24, e.sum / count * kLsb24,
                  e.most * kLsbFloat);
    }
  }
  return 0;
}
