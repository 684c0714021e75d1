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
#include <memory>
#include <string>
#include <vector>

namespace tessimar {

struct Generator;
struct Selection;
class SampleSink;
class ManualTuning;

// What a render put where, counted in frames at the format's rate from its first frame (what a
// described file's cues name).
struct FormatEvent {
  enum class Kind : uint8_t {
    kStep,       // a slow plan step's tone at hz begins
    kMarkerGap,  // a silent marker step in place of the step at hz
    kPhaseStep,  // both phases have just jumped by degrees
    kRestart,    // "Slow - loop" begins its plan again after the pause (count: restarts so far)
    kBlock,      // a looped block of blockFrames frames, repeated from here to the end
  };
  Kind kind = Kind::kStep;
  int64_t frame = 0;
  long double hz = 0.0L;
  int32_t degrees = 0;
  int32_t count = 0;
  int64_t blockFrames = 0;
};

// Phase stepping while playing: every periodSeconds of played frames (periodSeconds x rate,
// pauses included) a step of degrees is due; it is made at once in the steady tones and at the
// start of the next tone step in the slow speeds (a marker gap keeps it waiting; several due
// at once make one step). Both channels' phases move by degrees / 360 of a cycle: the 30-bit
// phase of the table oscillator by degrees x 2982616 as in the default format, the 64-bit
// phase of the precise oscillator by round(degrees x 2^64 / 360). The looped speeds have no
// phase steps, as in the default format.
struct FormatPhaseStepping {
  bool enabled = false;
  int32_t degrees = 0;        // 0..180
  int32_t periodSeconds = 0;  // 5..300
};

// Where the parts of one looped block begin: the tone steps of "Fast (stepped)" (frame, hz)
// after its silent steps; empty for the other speeds.
struct FormatMark {
  int64_t frame = 0;
  long double hz = 0.0L;
};
std::vector<FormatMark> FormatSweepSteps(const Selection& s);

// First frame of impulse index (0, 1) in the "Impulse" block at the format's rate.
int64_t FormatImpulseStart(const Selection& s, int index);

// The slow plan's step frequencies from f1 (with its thousandths) towards f2, and the frames of
// one step (stepMillis x rate div 1000).
std::vector<long double> FormatSlowPlan(const Selection& s);
int64_t FormatStepFrames(const Selection& s);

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
// events, when not nullptr, receives what the pass holds (its plan steps, or its block).
bool RenderFormatPass(Generator& g, SampleSink& sink, ManualTuning* manual,
                      std::vector<FormatEvent>* events = nullptr);

// What playing puts out in FormatPlayedFrames(frames) frames from the start: a looped block
// again and again, the slow plan's steps ("Slow - loop": a second of silence, then the plan
// again from its start phases), or the steady tones. false when the sink refused a write.
// With stepping, the phase steps above; events, when not nullptr, receives what was played
// where, in order of frame.
bool RenderFormatPlayed(Generator& g, SampleSink& sink, int64_t frames, ManualTuning* manual,
                        const FormatPhaseStepping& stepping = {},
                        std::vector<FormatEvent>* events = nullptr);

// The stepped speeds played step buffer by step buffer in the selection's format (the output
// run's refills): each channel's oscillator of the format, its phase running on from step to
// step from the start phases, and one encoder whose dither runs on across the steps, so that
// the steps played are what RenderFormatPlayed writes.
class FormatStepVoices {
 public:
  // After the start (PrepareFormatSteps); maxFrames: the longest step.
  FormatStepVoices(Generator& g, int64_t maxFrames);
  ~FormatStepVoices();
  FormatStepVoices(const FormatStepVoices&) = delete;
  FormatStepVoices& operator=(const FormatStepVoices&) = delete;

  // frames (at most maxFrames) frames of each channel's tone, encoded into out, which has room
  // for frames x BytesPerFrame(format) bytes. Never allocates.
  void Render(unsigned char* out, int64_t frames, long double leftHz, long double rightHz);
  // frames frames of silence, encoded (dithered where the format dithers); the phases stand
  // still.
  void Silence(unsigned char* out, int64_t frames);
  // Both phases on by degrees / 360 of a cycle, as RenderFormatPlayed's phase steps.
  void StepPhase(int32_t degrees);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The start of a stepped speed in the selection's format, in the generator's run state as
// PrepareSignal sets it up in the default format: the plan of FormatSlowPlan (thousandths
// included) in g.run.stepPlan, both frequencies at its first step ("No sweep": f1 with its
// thousandths; "Manual": where the bars put each channel, the step ratio and increment from
// the ends with their thousandths), the markers at the first step. Returns the frames of one
// step buffer at the rate: stepMillis x rate div 1000.
int64_t PrepareFormatSteps(Generator& g, ManualTuning* manual);

}  // namespace tessimar
