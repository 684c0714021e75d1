// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One measurement of the Measure window: a signal played once on the chosen output while the
// chosen input records (audio/PlayRecord.h), and the recording read as `tessimar analyse` reads
// one (analyse/): the synchronized sweep's response, harmonics, impulse and delay; a steady
// tone's level, frequency, THD and THD+N; the SMPTE, DIN and CCIF pairs' IMD; the measurement
// multitone's response at each tone and the products between them. No Qt: the window runs it on a
// thread of its own and shows the result with the report picture (plot/AnalysisReport.h).
#include <atomic>
#include <string>

#include "analyse/AnalysisResult.h"
#include "synth/Generator.h"
#include "synth/StartPlan.h"

namespace tessimar::app {

// The sweep measured unless the main window's own signal is asked for: 20 Hz .. 20 kHz in 5 s
// after 0.5 s of silence (room for the input's start), at the main window's format and level.
inline constexpr double kMeasureSweepSeconds = 5.0;
inline constexpr double kMeasureLeadInSeconds = 0.5;

struct MeasureRequest {
  Selection selection;     // the main window's, as its controls stand
  StartInputs inputs;      // its F1, F2 and duration fields as a start reads them
  bool ownSignal = false;  // true: the selection's signal; false: the synchronized sweep
  std::string outputId;    // as SoundOutput::Open takes it; "" the default output
  std::string outputName;  // as the Output Device menu shows it; "" the default
  std::string inputId;     // as SoundInput::Open takes it; "" the default input
  std::string inputName;
  int channel = 1;  // the recording's channel read: 1 left, 2 right
};

// Where a measurement has got to, written by its thread, read by the window's.
struct MeasureProgress {
  enum Stage : int { kPreparing = 0, kPlaying = 1, kAnalysing = 2, kDone = 3 };
  std::atomic<int> stage{kPreparing};
  std::atomic<double> playSeconds{0.0};  // how long the signal plays, once it is made
};

struct MeasureOutcome {
  std::string problem;  // non-empty: no figure (why, in words); empty: result holds the reading
  bool cancelled = false;
  analyse::AnalysisResult result;
};

// The signal a request plays, in words ("the synchronized sweep 20 .. 20000 Hz, 5 s").
std::string MeasuredSignalText(const MeasureRequest& request);

// Runs the measurement on the calling thread; stop (set by Cancel) ends it within 50 ms of play
// and between its stages, with cancelled set.
MeasureOutcome RunMeasurement(const MeasureRequest& request, const std::atomic<bool>& stop,
                              MeasureProgress& progress);

}  // namespace tessimar::app
