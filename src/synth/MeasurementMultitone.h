// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement multitone row: the tones of the selection's plan (MultitonePlan.h) summed over
// one looped block of 2^n frames, so that an analyser capturing that many frames sees every tone
// in one bin and the device's distortion products in the free bins between them. By default
// 31 tones at the third-octave centres from 20 Hz to 20 kHz, in 65536 frames at 44.1 and 48 kHz
// (131072 at 88.2 and 96 kHz, 262144 above).
//
// The channel's level sets, as the plan says: the block's peak (the default), each tone's
// amplitude (a tone at 0 dB is a full-scale sine), or the sum's RMS (0 dB: the RMS of a
// full-scale sine, 1 / sqrt 2 of full scale). Each tone is cued at the block's start, labelled
// "tone 19.513 Hz, bin 29 of 65536", so an analysis of a described file finds them.
#include <cstdint>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

void RenderMeasurementMultitone(const BlockJob& job);
int64_t MeasurementMultitoneFrames(const Selection& s, int32_t rate);

}  // namespace tessimar
