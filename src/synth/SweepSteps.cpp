// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/SweepSteps.h"

#include <cmath>

#include "synth/FineValue.h"
#include "synth/Generator.h"

namespace tessimar {

// Derives the log factor and the linear addend together, whatever the mode, so Next and Previous
// merely choose between them.
SweepSteps SweepStepsOf(const Selection& s, int32_t steps) {
  const auto intervals = static_cast<long double>((steps < 2 ? 2 : steps) - 1);
  const long double f1 = StartHertz(s);
  const long double f2 = EndHertz(s);
  // The 1 Hz floor feeds only the logarithm; the increment below uses the ends as given.
  const long double low = f1 < 1.0L ? 1.0L : f1;
  const long double high = f2 < 1.0L ? 1.0L : f2;
  SweepSteps sweep;
  sweep.ratio = std::exp(std::log(high / low) / intervals);
  sweep.inverseRatio = 1.0L / sweep.ratio;
  sweep.increment = (f2 + 0.01L - f1) / intervals;
  return sweep;
}

}  // namespace tessimar
