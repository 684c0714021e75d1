#pragma once
// The generator: what the user selected (a copyable value), the state of the present run, and
// the tables and buffers the synthesis works in. One instance belongs to the main window (or
// to a command-line run); an export made during output works on an instance of its own, given
// a copy of the selection.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "synth/SampleFormat.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"
#include "synth/WaveHeader.h"

namespace tessimar {

class NoiseSource;
class BandLimitedTable;

inline constexpr long double kTriggerGain = 0.75L;  // 2.5 dB below full scale

// The user's choices, written by the controls (the window) or the options (the command line)
// and by start. Everything a signal depends on besides the run's own progress; copying it is
// all an export needs to make the same signal.
struct Selection {
  uint8_t speedMode = kFastStepped;  // sweep-speed code (SpeedMode.h)
  uint8_t sweepLinear = 0;           // 1: steps add stepIncrement; 0: steps multiply by stepRatio
  uint8_t channelMode = 0;           // channel item: kChannelsInPhase .. kChannels90
  uint8_t rangeIndex = 0;            // frequency-range item index; kCustomRange is "Custom"
  bool lockFrequencies = true;       // the manual bars move together
  int32_t f1 = 0;                    // Hz, start of every sweep
  int32_t f2 = 0;                    // Hz, end of every sweep
  int32_t userF1 = 0;                // Hz, the custom range (the settings give 200)
  int32_t userF2 = 0;                // Hz (the settings give 4000)
  int32_t stepCount = 180;           // steps of a stepped plan; at least 2 in use
  int32_t stepMillis = 250;          // ms per step; at most 1300
  bool markersEnabled = false;       // half-octave markers in this run
  int32_t waveform = 0;              // waveform item index: kSquareItem, anything else sine
  bool declick = false;              // de-click fast sweeps
  bool trigger = false;              // trigger burst ahead of fast sweeps
  long double leftGain = 0.0L;       // 0..1; 0 when the channel is off
  long double rightGain = 0.0L;
  // The test signals' parameters (TestSignals.h); the defaults leave every signal at its
  // standard form and change nothing for the sweeps, noise and tones.
  std::array<int32_t, 2> tones = {0, 0};  // Hz, low and high tone of a pair; 0: the signal's own
  long double toneRatio = 0.0L;           // low-to-high amplitude ratio; 0: the signal's own
  std::vector<double> burstFrequencies;   // Hz, one burst each in order; empty: 20 .. 63 Hz
  // The output format (SignalFormat.h); the default is the original 44100 Hz 16-bit table signal.
  SignalFormat format;
  // Thousandths of a hertz beyond f1 and f2, 0..999 (FineValue.h); 0 in the default format.
  int32_t f1Millis = 0;
  int32_t f2Millis = 0;

  bool operator==(const Selection&) const = default;
};

// Where the present run has got to: oscillator phases, the frequency now playing, the step plan
// and its progress, and the output flags. Start and the refills write it.
struct RunState {
  uint32_t leftPhase = 0;  // 30-bit phase, carried from buffer to buffer in stepped speeds
  uint32_t rightPhase = 0;
  int32_t pendingPhaseStep = 0;      // degrees; applied to both phases at the next tone buffer
  long double leftFrequency = 0.0L;  // Hz now playing
  long double rightFrequency = 0.0L;
  long double stepRatio = 0.0L;            // log sweeps: factor from one step to the next
  long double stepIncrement = 0.0L;        // linear sweeps: Hz from one step to the next
  long double inverseStepRatio = 0.0L;     // 1 / stepRatio
  long double lastIssuedFrequency = 0.0L;  // leftFrequency of the buffer submitted last
  uint8_t nudgeDirection = 0;  // Manual: 0 one step up, 1 one step down, 2 nothing pending

  std::vector<long double> stepPlan;  // planned speeds' step frequencies; empty is none
  int32_t stepIndex = 0;              // step buffers submitted in this run
  int32_t buffersDone = 0;            // buffers handed back in this run
  bool sweepDone = false;             // stepIndex has reached stepCount
  int32_t shownMarker = 0;            // marker index of the last marker taken
  int32_t currentMarker = 0;          // marker index of the frequency about to be played

  bool running = false;   // the device is open and output is wanted
  bool stopping = false;  // no further buffers may be submitted
};

struct Generator {
  // Allocates the two sample buffers and the three tone tables, zero-filled, and fills the
  // trigger table (a sine at kTriggerGain).
  Generator();
  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  Selection selection;
  RunState run;

  // --- Tone tables: kToneTableSize entries each, one cycle ---
  std::unique_ptr<int16_t[]> leftTable;
  std::unique_ptr<int16_t[]> rightTable;
  std::unique_ptr<int16_t[]> triggerTable;  // sine at kTriggerGain (peak 24575), made once
  bool leftTableValid = false;
  bool rightTableValid = false;
  long double leftGainUsed = -1.0L;    // gain the present left table/block was made with
  long double rightGainUsed = -1.0L;   // never negated
  const int16_t* pinkNoise = nullptr;  // the built-in pink-noise block once first used
  // Triangle and sawtooth: one table per channel, kept band-limited for the frequency being
  // played (BandLimitedTable.h); the sine and square tables above are not used then.
  std::unique_ptr<BandLimitedTable> leftWave;
  std::unique_ptr<BandLimitedTable> rightWave;

  // --- Sample buffers: kBufferValues values each in the sweeps and steps, never reallocated.
  // The allocation is kBlockCapacityValues, room for the longest test-signal block; it is
  // zero-filled by calloc, which hands out untouched zero pages, so the room only a test signal
  // needs costs no time until one uses it. ---
  struct FreeSamples {
    void operator()(int16_t* p) const;
  };
  using SampleBuffer = std::unique_ptr<int16_t[], FreeSamples>;
  SampleBuffer buffer1;
  SampleBuffer buffer2;
  int32_t bufferValues = kBufferValues;
  WaveHeader header1;
  WaveHeader header2;
  // Step buffers beyond the two above, for an output run that keeps more steps in flight on a
  // paced device (output/OutputRun.h): kBufferValues values each (a step's room), calloc'd by
  // the first run that needs them and kept for the generator's life, as a device may still hold
  // their headers after the run object has gone.
  static constexpr int32_t kMaxStepBuffers = 32;  // header1, header2 and these
  std::array<SampleBuffer, kMaxStepBuffers - 2> moreBuffers;
  std::array<WaveHeader, kMaxStepBuffers - 2> moreHeaders{};

  // The uniform generator that white noise draws from; nullptr means the program-wide one
  // (ProgramNoise(), seeded once per run).
  NoiseSource* noise = nullptr;
};

// Gives to the selection of from, with its tables marked stale (they were made for whatever to
// held before); to's run state, buffers and noise source stay its own. Save As uses it so that
// an export never touches a running output.
void CopySelection(const Generator& from, Generator& to);

}  // namespace tessimar
