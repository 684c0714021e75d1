#pragma once
// The generator state: every field that the controls, the synthesis, the output run and the
// export share. One instance belongs to the main window (or to a command-line run); an export
// made during output works on an instance of its own (see CopySelection).
#include <cstdint>
#include <memory>
#include <vector>

#include "synth/SampleFormat.h"
#include "synth/SpeedMode.h"
#include "synth/WaveHeader.h"

namespace tessimar {

class NoiseSource;

inline constexpr long double kTriggerGain = 0.75L;  // 2.5 dB below full scale

struct Generator {
  // Allocates the two sample buffers and the three tone tables, zero-filled, and fills the
  // trigger table (a sine at kTriggerGain).
  Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  // --- Signal selection (written by the controls and by start) ---
  uint8_t speedMode = kFastStepped;  // sweep-speed mode code, 0..8 (SpeedMode.h)
  uint8_t sweepLinear = 0;           // 1: steps add stepIncrement; 0: steps multiply by stepRatio
  uint8_t channelMode = 0;           // 0 in phase, 1 180 degrees, 2 independent, 3 90 degrees
  uint8_t rangeIndex = 0;            // frequency-range item index; 4 is "Custom"
  bool lockFrequencies = true;       // the manual bars move together
  int32_t f1 = 0;                    // Hz, start of every sweep
  int32_t f2 = 0;                    // Hz, end of every sweep
  int32_t userF1 = 0;                // Hz, the custom range (the settings give 200)
  int32_t userF2 = 0;                // Hz (the settings give 4000)
  int32_t stepCount = 180;           // steps of a stepped plan; at least 2 in use
  int32_t stepMillis = 250;          // ms per step; at most 1300
  bool markersEnabled = false;       // half-octave markers in this run

  // Controls the builders read at the moment they run; the owner keeps them in step with its
  // widgets (the window) or its options (the command line).
  int32_t waveform = 0;   // waveform item index: 1 "Square", anything else sine
  bool declick = false;   // de-click fast sweeps
  bool trigger = false;   // trigger burst ahead of fast sweeps

  // --- Levels ---
  long double leftGain = 0.0L;        // 0..1; 0 when the channel is off
  long double rightGain = 0.0L;
  long double leftGainUsed = -1.0L;   // gain the present left table/block was made with
  long double rightGainUsed = -1.0L;  // never negated

  // --- Tables: kToneTableSize entries each, one cycle ---
  std::unique_ptr<int16_t[]> leftTable;
  std::unique_ptr<int16_t[]> rightTable;
  std::unique_ptr<int16_t[]> triggerTable;  // sine at kTriggerGain (peak 24575), made once
  bool leftTableValid = false;
  bool rightTableValid = false;
  const int16_t* pinkNoise = nullptr;  // the built-in pink-noise block once first used

  // --- Oscillator state ---
  uint32_t leftPhase = 0;   // 30-bit phase, carried from buffer to buffer in stepped modes
  uint32_t rightPhase = 0;
  int32_t pendingPhaseStep = 0;  // degrees; applied to both phases at the next tone buffer
  long double leftFrequency = 0.0L;   // Hz now playing
  long double rightFrequency = 0.0L;
  long double stepRatio = 0.0L;         // log sweeps: factor from one step to the next
  long double stepIncrement = 0.0L;     // linear sweeps: Hz from one step to the next
  long double inverseStepRatio = 0.0L;  // 1 / stepRatio
  long double lastIssuedFrequency = 0.0L;  // leftFrequency of the buffer submitted last
  uint8_t nudgeDirection = 0;  // Manual: 0 one step up, 1 one step down, 2 nothing pending

  // --- Step plan and progress ---
  std::vector<long double> stepPlan;  // "Slow"/"Slow - loop" step frequencies; empty is none
  int32_t stepIndex = 0;    // step buffers submitted in this run
  int32_t buffersDone = 0;  // buffers handed back in this run
  bool sweepDone = false;   // stepIndex has reached stepCount
  int32_t shownMarker = 0;  // marker index of the last marker taken
  int32_t currentMarker = 0;  // marker index of the frequency about to be played

  // --- Output path ---
  std::unique_ptr<int16_t[]> buffer1;  // kBufferValues values each, never reallocated
  std::unique_ptr<int16_t[]> buffer2;
  int32_t bufferValues = kBufferValues;
  WaveHeader header1;
  WaveHeader header2;
  bool running = false;       // the device is open and output is wanted
  bool stopping = false;      // no further buffers may be submitted

  // The uniform generator that white noise draws from; nullptr means the program-wide one
  // (ProgramNoise(), seeded once per run).
  NoiseSource* noise = nullptr;
};

// Copies the user's choices and levels (selection, builder controls, gains, manual frequencies,
// step plan sizes and the start phases) from one state into another, leaving the target's
// buffers, tables (marked stale), plan and output flags its own. Save As uses it so that an
// export never touches a running output.
void CopySelection(const Generator& from, Generator& to);

}  // namespace tessimar
