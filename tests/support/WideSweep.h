// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator of a wide logarithmic sweep, as the tests and benchmarks of whole signals use it.
#include <cstdint>

#include "synth/Generator.h"
#include "synth/Level.h"

namespace tessimar::testing {

// Mode `code` over the wide range (20 Hz to 20 kHz), logarithmic, both channels at -20 dB,
// de-click on. The start phases are left to the caller.
inline void SetUpWideSweep(Generator& g, SpeedMode code) {
  g.selection.speedMode = code;
  g.selection.f1 = 20;
  g.selection.f2 = 20000;
  g.selection.sweepLinear = false;
  g.selection.leftGain = g.selection.rightGain = LevelToGain(20);
  g.selection.declick = true;
}

}  // namespace tessimar::testing
