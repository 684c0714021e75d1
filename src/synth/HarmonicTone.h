// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sine with added harmonics, for checking a distortion analyser: the fundamental at F1 (whole
// hertz) and each harmonic of the selection's list (AddedHarmonic.h; the default 2nd at -60 dBc
// and 3rd at -70 dBc) at its level and phase, in a one-second block on exact bins
// (HarmonicSum.h):
//   x(t) = A / S x (sin(2 pi f t) + sum over n of 10^(dBc_n / 20) sin(2 pi n f t + phase_n))
// S = 1 + sum of 10^(dBc_n / 20): the level sets the summed peak A (PeakUnits: round(gain x
// 32767) in 16-bit), which the sum never exceeds, and each harmonic lies exactly its dBc below
// the fundamental. Harmonics at or above half the rate are left out (the command line refuses
// them). A fraction of a hertz in F1 is dropped: the block holds whole cycles of whole hertz.
#include <vector>

#include "synth/AddedHarmonic.h"
#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

// The list the selection plays: its own, or kDefaultHarmonics.
const std::vector<AddedHarmonic>& HarmonicList(const Selection& s);

// The row's renderer (its pass is HarmonicSumFrames, one second).
void RenderHarmonicTone(const BlockJob& job);

}  // namespace tessimar
