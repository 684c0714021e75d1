// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fast sweeps' looped block: steps div 3 silent steps, then the tone steps from f1 to f2 (20
// for "Fast (stepped)", 1000 for "Fast (smooth)"), every step one length, both channels at the
// same frequency from phase 0 whatever the channel relation; then, as chosen, the de-click fades
// and the trigger burst. The block lasts 1.3 s at every rate: a step is the 44.1 kHz step
// (57330 frames div the steps, silent ones included) in frames of the rate, so the sweep keeps
// its length to within half a frame a step.
//
//   "Fast (stepped)"  6 silent + 20 tone steps of 2205 frames at 44.1 kHz (50 ms): 57330 frames
//   "Fast (smooth)"   333 silent + 1000 tone steps of 43 frames (0.975 ms): 57319 frames
#include <cstdint>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

inline constexpr int32_t kFastSteppedSteps = 20;
inline constexpr int32_t kFastSmoothSteps = 1000;

// Frames of one fast sweep of steps tone steps at the rate.
int64_t FastSweepFrames(int32_t steps, int32_t rate);

// The rows' renderers and pass lengths.
void RenderFastStepped(const BlockJob& job);
void RenderFastSmooth(const BlockJob& job);
int64_t FastSteppedFrames(const Selection& s, int32_t rate);
int64_t FastSmoothFrames(const Selection& s, int32_t rate);

// One fast sweep of steps tone steps into r (r.frames is FastSweepFrames of steps); its steps
// are cued when cueSteps. Sets the run's step ratio, increment and frequencies as the sweep
// leaves them.
template <class T>
void RenderFastSweep(BlockRender<T>& r, int32_t steps, bool cueSteps);

// Raised-cosine fade-out over the last c frames (c: 1.75 cycles of f2, at least 147 frames of
// 44.1 kHz) and fade-in over the d frames after the silence (d from f1), each value weighted and
// put back on the grid. The fade-in walks backwards from the left value of frame
// silentFrames + d, each weight also taking the right value of the frame before, so the right
// channel rises one frame earlier; it is left out when 2 x (silentFrames + d) exceeds frames.
template <class T>
void DeclickSweep(const Selection& s, int32_t rate, T* buffer, int64_t frames,
                  int64_t silentFrames);

// 441 frames of 44.1 kHz (10 ms) of 2000 Hz from the trigger voice into the right channel,
// ending 220 frames of 44.1 kHz (5 ms) before the tone; nothing when the silence is shorter.
template <class T>
void AddTriggerBurst(BlockRender<T>& r, int64_t silentFrames);

}  // namespace tessimar
