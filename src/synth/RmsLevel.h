// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Levels as RMS (the AES convention: a full-scale sine is 0 dBFS RMS, so a level of L dB sets the
// RMS to 10^(L/20) / sqrt(2) of full scale) instead of the peak that every renderer is written
// for. The step is general and sits in front of the renderers: a selection with levelRms set is
// played at the peak gains that give its RMS, found once per start, and every renderer keeps
// reading selection.leftGain/rightGain as a peak. A row takes part as follows:
//
//   looped rows (every test signal, noise, impulses, and any new block row): measured. The block
//     is rendered once at unit gain in the selection's own format, the RMS of each channel over
//     the whole block (the loop a meter reads) is taken, and the gain is scaled by
//     (1 / sqrt(2)) / that RMS. A new row needs nothing for this, as long as its block is linear
//     in the channel gains (a gain of 0 silences the channel).
//   sine in the sweeps and steady tones (fast, slow, manual, no sweep): the sine's RMS is its
//     peak / sqrt(2), so the RMS level is the peak level and the samples are those of a peak
//     level.
//   square, triangle or sawtooth on "No sweep": measured over a whole number of cycles (at least
//     one second) of the steady tone at unit gain, so the harmonics actually summed (the
//     band-limited partials, or the table's square) set the RMS.
//   square, triangle or sawtooth in a sweep or on "Manual": refused, since the RMS of a
//     band-limited wave changes with the frequency from step to step.
//
// A level whose peak would pass full scale is refused, with the highest RMS level the signal
// can take.
#include <string>

namespace tessimar {

struct Generator;
struct Selection;

// The peak gains of each channel that give the selection's RMS levels (its gains taken as RMS
// levels); the gains themselves when levelRms is clear. found is false where the RMS cannot be
// set (RmsLevelProblem says why).
struct PeakGains {
  long double left = 0.0L;
  long double right = 0.0L;
  bool found = false;
  std::string problem;  // "" when found
};
// The measuring render uses a copy of g's noise draws, so the block it measures is the block the
// start then makes.
PeakGains RmsPeakGains(const Generator& g);

// "" when the selection's level can be played as asked; else the refusal, beginning
// "--level-is rms: ". Renders the signal once where it is measured.
std::string RmsLevelProblem(const Selection& s);

}  // namespace tessimar
