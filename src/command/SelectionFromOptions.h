// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A finished command line as the engine takes it: the selection a freshly opened window would
// hold with the options applied, and the inputs of its start (StartPlan.h), numbers throughout.
#include "command/CommandOptions.h"
#include "synth/Generator.h"
#include "synth/SignalSource.h"
#include "synth/StartPlan.h"

namespace tessimar {
class ManualBars;
}

namespace tessimar::command {

// f1, f2 from the range (custom 200/4000; --f1/--f2 replace them at the start), sweep mode,
// channel relation, waveform, gains (0 for a channel switched off), de-click, trigger, speed,
// stepCount, the test signals' parameters, the format and the thousandths of F1 and F2.
Selection SelectionFor(const CommandOptions& options);

// The test signals' and noises' parameters alone (tones, ratio, bursts, the multitone's plan,
// seed, noise length and band, sweep length and lead-in, harmonics, duty, the bursts' cycles,
// gap and window, the custom tones) into s, the rest of s as it was: the window takes a
// signal's parameters from its dialog this way.
void CopySignalParameters(const CommandOptions& options, Selection& s);

// F1 and F2 (--f1/--f2, else the range's), the duration, --markers; the plan's warnings unseen.
StartInputs StartInputsFor(const CommandOptions& options);

// --phase-step/--phase-period on the signal's own clock.
PhaseStepping PhaseSteppingFor(const CommandOptions& options);

// The source a file of the options is rendered from: one pass (the signal's plan) without
// --seconds, pauses written into the stream, the phase stepping above.
SourceOptions FileSourceOptionsFor(const CommandOptions& options);

// The frames such a file holds: --seconds at the rate, else the source's end; never past the end
// of a source that ends ("Slow" ends with its plan, however many seconds were asked for).
int64_t FileFramesFor(const CommandOptions& options, int32_t sampleRate,
                      const SignalSource& source);

// The manual bars as choosing the speed leaves them: range 1..stepCount in "Manual", both at Max
// (f1).
void SetUpManualBars(const CommandOptions& options, ManualBars& bars);

// A generator as a freshly opened window leaves it, with the options applied: the selection
// above, the manual frequencies at f1, nothing nudged. Seeds ProgramNoise when --seed is given.
void SetUpGenerator(const CommandOptions& options, Generator& g, ManualBars& bars);

}  // namespace tessimar::command
