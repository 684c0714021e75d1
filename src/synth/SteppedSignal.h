// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stepped speeds ("Slow", "Slow - loop", "Manual", "No sweep"): one frequency a step, each
// step stepMillis long (stepMillis x rate div 1000 frames; 11025 at 44.1 kHz for 250 ms), the
// phases running on from step to step. What moves the frequency on after each step is the row's
// advance.
#include <cstdint>
#include <vector>

namespace tessimar {

struct Generator;
struct Selection;

// Frames of one step at the rate, stepMillis limited to 0..1300; at least 1.
int64_t StepFramesAt(const Selection& s, int32_t rate);

// The slow plan: stepCount frequencies (at least 1) from f1 with its thousandths, each reached
// from the one before by the sweep's step (SweepSteps.h) over stepCount steps.
std::vector<long double> PlanFrequencies(const Selection& s);

// The planned rows' pass length: every step of the plan.
int64_t PlanFrames(const Selection& s, int32_t rate);

// Planned sweeps: sweepDone once every step is made, else the next plan step (and its marker
// index).
void AdvancePlan(Generator& g);
// "Manual": one step up or down when Page Up/Down asked for it (nudgeDirection 0 or 1), by the
// sweep's ratio or increment, the right channel taking the left's frequency; then nothing is
// pending (2). The move is not limited to f1..f2.
void AdvanceManualNudge(Generator& g);
// "No sweep": the tone stays.
void AdvanceNothing(Generator& g);

}  // namespace tessimar
