// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One-cycle tone tables (kToneTableSize entries) at a channel's gain, on the grid of each
// encoding (SampleGrid.h): the table oscillator of every format reads them.
#include <cstdint>
#include <memory>

#include "synth/SampleGrid.h"
#include "synth/SpeedMode.h"

namespace tessimar {

struct Generator;

// One sine cycle: entry k = Quantise(gain x (sin(2 pi k / 32768) x full scale)), computed in
// extended precision; gain negative inverts. One quarter is computed, the rest mirrors it, so
// the second half cycle is the exact negation of the first.
template <class T>
void FillSineTable(T* table, long double gain);
// One square cycle: +A for entries 1..16383, -A for 16385..32767, 0 at 0 and 16384,
// A = Quantise(gain x full scale).
template <class T>
void FillSquareTable(T* table, long double gain);

// The tables of one encoding: each channel's, and the trigger burst's sine at kTriggerGain
// (made when the set is first allocated; neither waveform nor level ever changes it).
template <class T>
struct ToneTableSet {
  std::unique_ptr<T[]> left;
  std::unique_ptr<T[]> right;
  std::unique_ptr<T[]> trigger;
  bool allocated() const { return left != nullptr; }
  void Allocate();  // zero-filled channel tables and the trigger table
};

// Rebuild a channel's table for the present waveform, gain and encoding unless it is still
// valid (built for this encoding and not marked stale since). The right table takes the
// negated gain in "180 degrees" mode; rightGainUsed gets the gain itself. Triangle and sawtooth
// play from the band-limited tables; their tone tables hold a sine.
void BuildLeftTable(Generator& g);
void BuildRightTable(Generator& g);

}  // namespace tessimar
