// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator: what the user selected (a copyable value), the state of the present run, and
// the tone tables the synthesis reads. One instance belongs to the main window (or to a
// command-line run); an export made during output works on an instance of its own, given a copy
// of the selection. The signal itself is made by a SignalSource (SignalSource.h) over it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "synth/AddedHarmonic.h"
#include "synth/FrequencyRange.h"
#include "synth/MultitonePlan.h"
#include "synth/SampleFormat.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"
#include "synth/ToneTable.h"

namespace tessimar {

class NoiseSource;
class BandLimitedTable;

inline constexpr long double kTriggerGain = 0.75L;  // 2.5 dB below full scale

// The user's choices, written by the controls (the window) or the options (the command line)
// and by start. Everything a signal depends on besides the run's own progress; copying it is
// all an export needs to make the same signal.
struct Selection {
  SpeedMode speedMode = kFastStepped;  // sweep speed or test signal (SpeedMode.h)
  bool sweepLinear = false;  // true: steps add stepIncrement; false: steps multiply by stepRatio
  ChannelMode channelMode = ChannelMode::kInPhase;
  FrequencyRange rangeIndex = FrequencyRange::kWide;  // the range f1 and f2 came from
  bool lockFrequencies = true;                        // the manual bars move together
  int32_t f1 = 0;                                     // Hz, start of every sweep
  int32_t f2 = 0;                                     // Hz, end of every sweep
  int32_t userF1 = 0;           // Hz, the custom range (the settings give 200)
  int32_t userF2 = 0;           // Hz (the settings give 4000)
  int32_t stepCount = 180;      // steps of a stepped plan; at least 2 in use
  int32_t stepMillis = 250;     // ms per step; at most 1300
  bool markersEnabled = false;  // half-octave markers in this run
  Waveform waveform = Waveform::kSine;
  bool declick = false;         // de-click fast sweeps
  bool trigger = false;         // trigger burst ahead of fast sweeps
  long double leftGain = 0.0L;  // 0..1; 0 when the channel is off
  long double rightGain = 0.0L;
  // The test signals' parameters (TwoToneSignal.h, ToneBursts.h); the defaults leave every signal
  // at its standard form and change nothing for the sweeps, noise and tones.
  std::array<int32_t, 2> tones = {0, 0};  // Hz, low and high tone of a pair; 0: the signal's own
  long double toneRatio = 0.0L;           // low-to-high amplitude ratio; 0: the signal's own
  std::vector<double> burstFrequencies;   // Hz, one burst each in order; empty: 20 .. 63 Hz
  // The output format (SignalFormat.h); the default is 44100 Hz 16-bit from the tone tables.
  SignalFormat format;
  // Thousandths of a hertz beyond f1 and f2, 0..999 (FineValue.h); 0 in the default format.
  int32_t f1Millis = 0;
  int32_t f2Millis = 0;
  // The gains are RMS levels (RmsLevel.h: a full-scale sine is 0 dBFS RMS) rather than peaks;
  // the start plays the peak gains that give them.
  bool levelRms = false;
  // The measurement multitone's tones, block and level (MultitonePlan.h).
  MultitonePlan multitone;
  // The noises' parameters (PeriodicNoise.h, Noise.h); the defaults change nothing that was.
  std::optional<uint64_t> noiseSeed;  // --seed: the noises' phases or draws; none: their own
  int64_t noiseFrames = 0;            // periodic noise: a power of two; 0: the rate's default
  std::array<double, 2> noiseBand = {0.0, 0.0};  // Hz, band pink's edges; 0: 20 Hz .. 20 kHz
  // The continuous sweeps (SweepSignal.h): the length asked for and the silence ahead of it.
  double sweepSeconds = 10.0;
  double leadInSeconds = 0.0;
  // The tones' parameters (HarmonicTone.h, PulseWave.h); the defaults are each signal's own.
  std::optional<std::vector<AddedHarmonic>> harmonics;  // nullopt: 2nd -60 dBc, 3rd -70 dBc
  double dutyPercent = 0.0;                             // pulse duty cycle; 0: 50 %
  double burstCycles = 0.0;               // cycles of each tone burst; 0: 6.5 (ToneBursts.h)
  std::optional<double> burstGapSeconds;  // silence after each burst; nullopt: 1 s
  bool burstRectangular = false;          // bursts under a rectangular window, not Hann
  std::vector<int32_t> toneList;       // Hz, the 2 or 3 tones of "tones"; empty: 1000, 1500, 2000
  std::vector<double> toneAmplitudes;  // their relative amplitudes, one each; empty: equal

  bool operator==(const Selection&) const = default;
};

// Where the present run has got to: oscillator phases, the frequency now playing, the step plan
// and its progress, and the output flags. Start and the signal source write it; the window's
// controls write the manual frequencies, the pending phase step and the nudge between steps.
struct RunState {
  uint32_t leftPhase = 0;  // 30-bit phase of the table oscillator, carried from step to step
  uint32_t rightPhase = 0;
  uint64_t leftPhase64 = 0;  // 64-bit phase of the precise oscillator (PreciseOscillator.h)
  uint64_t rightPhase64 = 0;
  int32_t pendingPhaseStep = 0;      // degrees; applied to both phases at the next tone step
  long double leftFrequency = 0.0L;  // Hz now playing
  long double rightFrequency = 0.0L;
  long double stepRatio = 0.0L;            // log sweeps: factor from one step to the next
  long double stepIncrement = 0.0L;        // linear sweeps: Hz from one step to the next
  long double inverseStepRatio = 0.0L;     // 1 / stepRatio
  long double lastIssuedFrequency = 0.0L;  // leftFrequency of the step made last
  uint8_t nudgeDirection = 0;  // Manual: 0 one step up, 1 one step down, 2 nothing pending

  std::vector<long double> stepPlan;  // planned speeds' step frequencies; empty is none
  int32_t stepIndex = 0;              // steps made in this run
  int32_t buffersDone = 0;            // buffers the device handed back in this run
  bool sweepDone = false;             // stepIndex has reached stepCount
  int32_t shownMarker = 0;            // marker index of the last marker taken
  int32_t currentMarker = 0;          // marker index of the frequency about to be played

  bool running = false;   // the device is open and output is wanted
  bool stopping = false;  // no further buffers may be submitted
};

// Both channels' phases, in the units of both oscillators (the 64-bit phase is the 30-bit one
// scaled: a quarter cycle is a quarter cycle in either).
void SetPhases(RunState& run, uint32_t left30, uint32_t right30);

struct Generator {
  // Fills the 16-bit trigger table; every other table is allocated when first built.
  Generator();
  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  Selection selection;
  RunState run;

  // --- Tone tables (ToneTable.h): one set per encoding, the 16-bit one made at once ---
  ToneTableSet<int16_t> tables16;
  ToneTableSet<int32_t> tables24;
  ToneTableSet<float> tablesFloat;
  template <class T>
  ToneTableSet<T>& Tables();
  // The present waveform, gain and channel relation are in the channel's table of the encoding
  // it was built for; cleared by the controls when one of those changes.
  bool leftTableValid = false;
  bool rightTableValid = false;
  SampleEncoding leftTableEncoding = SampleEncoding::kS16;
  SampleEncoding rightTableEncoding = SampleEncoding::kS16;
  long double leftGainUsed = -1.0L;    // gain the present left table/block was made with
  long double rightGainUsed = -1.0L;   // never negated
  const int16_t* pinkNoise = nullptr;  // the built-in pink-noise block once first used
  // Triangle and sawtooth of the table oscillator: one table per channel, kept band-limited for
  // the frequency being played (BandLimitedTable.h).
  std::unique_ptr<BandLimitedTable> leftWave;
  std::unique_ptr<BandLimitedTable> rightWave;

  // The uniform generator that white noise draws from; nullptr means the program-wide one
  // (ProgramNoise(), seeded once per run).
  NoiseSource* noise = nullptr;

  // The looped block's room, kept from start to start: each start's source renders its block
  // here, so that a start touches no fresh memory (and a device plays the block from here until
  // the run has closed). Grows to the longest block asked for; one vector per sample type, and
  // the 24-bit block packed to three bytes a sample.
  struct BlockRoom {
    std::vector<int16_t> s16;
    std::vector<int32_t> s24;
    std::vector<unsigned char> packed24;
    std::vector<float> f32;
  };
  BlockRoom blockRoom;
};

template <>
inline ToneTableSet<int16_t>& Generator::Tables<int16_t>() {
  return tables16;
}
template <>
inline ToneTableSet<int32_t>& Generator::Tables<int32_t>() {
  return tables24;
}
template <>
inline ToneTableSet<float>& Generator::Tables<float>() {
  return tablesFloat;
}

// Gives to the selection of from, with its tables marked stale (they were made for whatever to
// held before); to's run state and noise source stay its own. Save As uses it so that an export
// never touches a running output.
void CopySelection(const Generator& from, Generator& to);

}  // namespace tessimar
