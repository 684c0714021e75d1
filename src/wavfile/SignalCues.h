// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A described file's cues and loop from what its signal passed as it was written
// (synth/SignalEvent.h), for one pass and for what playing puts out alike:
//   a pass of the looped block  the loop, over the first pass when the file holds all of it
//   a fast sweep's block        "block start" in the first pass, "block N" in the N-th
//   a fast sweep's tone step    "1000.000 Hz" ("Fast (stepped)")
//   an impulse                  "impulse 1", "impulse 2"
//   a plan step                 "1000.000 Hz"
//   a marker gap                "marker 2052 Hz"
//   a phase step                "phase +45°"
//   a restart of "Slow - loop"  "restart 1"
//   a tone of a block           "tone 19.513 Hz, bin 29 of 65536" (the measurement multitone)
//   a continuous sweep          "sweep 20.000 Hz" at its first frame, "sweep end 20000.000 Hz"
//                               at its last
// The steady tones' step buffers are not cued. Events at or past the file's frames are left out.
#include <cstdint>
#include <string>
#include <vector>

#include "synth/SignalEvent.h"
#include "wavfile/SignalDescription.h"

namespace tessimar::wavfile {

// Keeps every event it is told of.
class EventList final : public SignalEventSink {
 public:
  void Note(const SignalEvent& event) override { events.push_back(event); }
  std::vector<SignalEvent> events;
};

// The description (without its comment) of a file of frames frames whose signal passed events.
SignalDescription DescribeSignal(const std::vector<SignalEvent>& events, int64_t frames);

// "phase +45°" (UTF-8 degree sign).
std::string PhaseStepLabel(int32_t degrees);

}  // namespace tessimar::wavfile
