#pragma once
// The cues and loop of one Save As pass (what ExportWave writes), from the generator after the
// start's checks:
// - "Slow", "Slow - loop": one cue per plan step at step x (stepMillis x 44100 div 1000),
//   labelled with its frequency ("1000.000 Hz"); no loop (the plan plays once per pass);
// - "Fast (stepped)": "block start" at 0, then each of the 20 tone steps at (6 + i) x 2205
//   (after the six silent steps) with its frequency; "Fast (smooth)": "block start" only;
// - "Impulse": "impulse 1" at frame 1 and "impulse 2" at frame 17641, where each pulse begins;
// - every looped speed (fast sweeps, noise, impulses): a forward loop over the whole block;
// - "Manual", "No sweep": nothing (the data chunk is empty).
// In a format other than the default one the same cues fall where the format path
// (synth/FormatRender.h) puts them at its rate: steps of stepMillis x rate div 1000, the fast
// sweep's steps within its 1.3 s block, the impulses at 1/44100 s and 17641/44100 s rounded to
// frames, and the loop over FormatPassFrames; frequencies keep their thousandths.
// The comment is left empty for the caller.
#include "wavfile/SignalDescription.h"

namespace tessimar {
struct Generator;
}

namespace tessimar::wavfile {

// May call PrepareSignal(g, nullptr) for the planned speeds and the fast sweeps, to learn the
// plan and the sweep ratio; that leaves nothing the pass itself depends on (noise is never
// drawn, phases are not moved).
SignalDescription DescribePass(Generator& g);

// The cues one pass of a looped block holds, as above, without the loop.
std::vector<Cue> BlockCues(Generator& g);

}  // namespace tessimar::wavfile
