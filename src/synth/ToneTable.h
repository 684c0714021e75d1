#pragma once
// One-cycle tone tables (kToneTableSize entries) at a channel's gain.
#include <cstdint>

#include "synth/Oscillator.h"

namespace tessimar {

struct Generator;

// One sine cycle: entry k = round(gain x 32767 x sin(2 pi k / 32768)); gain negative inverts.
void FillSineTable(int16_t* table, long double gain);
// One square cycle: +A for entries 1..16383, -A for 16385..32767, 0 at 0 and 16384,
// A = round(gain x 32767).
void FillSquareTable(int16_t* table, long double gain);

// Rebuild a channel's table for the present waveform and gain unless it is still valid.
// The right table takes the negated gain in "180 degrees" mode; rightGainUsed gets the gain itself.
void BuildLeftTable(Generator& g);
void BuildRightTable(Generator& g);

// A tone of hz hertz on one channel, as RenderTone writes it (same positions, phase and
// index): from the channel's tone table for sine and square; for triangle and sawtooth from the
// channel's band-limited table brought to hz at the channel's gain (negated on the right in
// "180 degrees" mode).
void RenderPlayedTone(Generator& g, Channel channel, int16_t* buffer, int32_t frames, int32_t start,
                      uint32_t& phase, long double hz);

}  // namespace tessimar
