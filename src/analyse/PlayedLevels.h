// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The levels a recording of the program's own signal should read, taken from the selection that
// played it: the channel's peak as the recording reads it back, the sweep as played, and each
// measurement multitone tone's amplitude. `tessimar analyse` and the window's measurement compare
// what they read against these.
#include <cstdint>
#include <vector>

#include "analyse/SweepAnalysis.h"
#include "synth/Generator.h"
#include "synth/MultitonePlan.h"

namespace tessimar::analyse {

// The selection's peak at the given gain as the recording reads it back (full scale 1): the peak
// code the format rounds the gain to, over 2^(bits - 1) for integer samples.
double PeakAsRead(const Selection& s, long double gain);

// The synchronized sweep as one channel played it at rate: its shape, its peak as read (negated
// on the right in "180"), a quarter cycle ahead on the right in "90".
PlayedSweep SweepAsPlayed(const Selection& s, int32_t rate, long double gain, bool right);

// Each tone's amplitude as played, one per bin of the design: the channel's peak shared as the
// plan's level says. In "90" the right channel's tones are each a quarter cycle ahead, so its
// sum peaks elsewhere and is scaled to its own peak.
std::vector<double> MultitoneAmplitudes(const Selection& s, const MultitoneDesign& design,
                                        double peak, bool right);

}  // namespace tessimar::analyse
