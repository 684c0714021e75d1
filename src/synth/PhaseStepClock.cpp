/*
 * Counts played frames and, on crossing a period boundary, leaves a phase step in the generator's
 * run state.
 */
#include "synth/PhaseStepClock.h"

#include <algorithm>

#include "synth/Generator.h"
#include "synth/SampleFormat.h"
#include "synth/SettingsDefaults.h"

namespace tessimar {

// next_ copies period_, so period_ must stay declared before it.
PhaseStepClock::PhaseStepClock(bool enabled, int32_t stepDegrees, int32_t periodSeconds,
                               int32_t sampleRate)
    : enabled_(enabled),
      step_(std::clamp(stepDegrees, defaults::kMinPhaseStep, defaults::kMaxPhaseStep)),
      period_(static_cast<int64_t>(std::clamp(periodSeconds, defaults::kMinPhaseStepPeriod,
                                              defaults::kMaxPhaseStepPeriod)) *
              sampleRate),
      next_(period_) {}

void PhaseStepClock::Played(int64_t frames, Generator& g) {
  if (!enabled_ || frames <= 0) return;
  played_ += frames;
  if (played_ < next_) return;
  // Several ticks inside one buffer leave one step pending, as repeated timer ticks would.
  g.run.pendingPhaseStep = step_;
  // Moves next_ strictly past played_ on the period grid: with period 220500 and played 700000,
  // 220500 becomes 882000.
  next_ += ((played_ - next_) / period_ + 1) * period_;
}

}  // namespace tessimar
