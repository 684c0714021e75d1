// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The step of a sweep from f1 to f2 in a number of steps: the factor of a log sweep, exp(ln(f2 /
// f1) / (steps - 1)), and the addend of a linear one, (f2 + 0.01 - f1) / (steps - 1), both in
// extended precision from the ends with their thousandths of a hertz. The ratio needs positive
// ends: below 1 Hz an end counts as 1 Hz. Every sweep reaches its next step from the one before
// (Next), so a log sweep's step k is f1 x ratio^k and a linear one ends 0.01 Hz above f2.
#include <array>
#include <cstdint>
#include <string_view>

namespace tessimar {

// The sweep-mode items: "Linear" adds the increment, "Log" multiplies by the ratio.
inline constexpr std::array<std::string_view, 2> kSweepModeItems = {"Linear", "Log"};

struct Selection;

struct SweepSteps {
  long double ratio = 1.0L;
  long double increment = 0.0L;
  long double inverseRatio = 1.0L;

  long double Next(long double hz, bool linear) const {
    return linear ? hz + increment : hz * ratio;
  }
  long double Previous(long double hz, bool linear) const {
    return linear ? hz - increment : hz * inverseRatio;
  }
};

// steps below 2 count as 2.
SweepSteps SweepStepsOf(const Selection& s, int32_t steps);

}  // namespace tessimar
