#pragma once
// The signal in a format other than the default one (SignalFormat.h): computed in full-scale
// double samples at the format's rate and encoded by a SampleEncoder into the sink's
// WriteEncoded. The default format never comes here: PrepareSignal and the output run make it,
// byte for byte as ever.
//
// Every length in seconds keeps its meaning at the rate, rounded to frames: the 1.3 s fast-sweep
// block and its 1000 or 20 steps, the de-click fades (1.75 cycles, at least 147/44100 s), the
// trigger burst (10 ms of 2 kHz at 0.75, ending 220/44100 s before the tone), slow steps of
// stepMillis, the impulses (252/44100 s and 20/44100 s pulses, 0.4 s apart), the one-second
// pause of "Slow - loop", the two-tone block of 1 s, the multitone's 65536/44100 s (its tones
// on the nearest bins of that block) and the tone bursts (6.5 cycles, then 1 s of silence).
// White noise is drawn at the rate; pink noise comes from the built-in block at 44100 Hz and from
// PinkFilter at the other rates. The
// oscillator is the format's: the tone tables with a 30-bit phase (frequencies of whole hertz move
// the phase as at 44100 Hz, scaled to the rate), or the precise oscillator.
#include <cstdint>
#include <string>

namespace tessimar {

struct Generator;
struct Selection;
class SampleSink;
class ManualTuning;

// "" when the selection's speed and waveform can be made in its format, else one line saying
// why (without option names).
std::string FormatModeProblem(const Selection& s);

// Frames of one Save As pass in the selection's format: a looped block's frames, a slow plan's
// steps, 0 for the steady tones.
int64_t FormatPassFrames(const Selection& s);

// Frames a run of frames writes: frames, or fewer for "Slow" when its plan ends earlier.
int64_t FormatPlayedFrames(const Selection& s, int64_t frames);

// One Save As pass into sink, after the start (f1, f2, the plan and the start phases applied).
// false when the sink refused a write.
bool RenderFormatPass(Generator& g, SampleSink& sink, ManualTuning* manual);

// What playing puts out in FormatPlayedFrames(frames) frames from the start: a looped block
// again and again, the slow plan's steps ("Slow - loop": a second of silence, then the plan
// again from its start phases), or the steady tones. false when the sink refused a write.
bool RenderFormatPlayed(Generator& g, SampleSink& sink, int64_t frames, ManualTuning* manual);

}  // namespace tessimar
