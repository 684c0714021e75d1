// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the renderer of a looped block (a row of SpeedMode.h) is given: the generator (its
// selection and tables), the rate, room for the block's frames on T's grid, the channels' tone
// voices and rounders, and where the block's own cues go. One renderer serves every format:
// it is written once as a template over T and reached through BlockJob.
#include <cstdint>
#include <variant>
#include <vector>

#include "synth/SampleRounder.h"
#include "synth/SignalEvent.h"
#include "synth/SpeedMode.h"
#include "synth/ToneVoice.h"

namespace tessimar {

struct Generator;
class NoiseSource;

template <class T>
struct BlockRender {
  Generator& g;
  int32_t rate = 0;    // frames per second
  T* out = nullptr;    // interleaved frames, left first, room for frames of them
  int64_t frames = 0;  // the block's frames: the row's pass length at this selection and rate
  // A row that renders parts (SpeedTraits::rendersParts) may be asked for frames frames of its
  // pass from this one on (out[0] is pass frame from), and gives the pass's cues whenever cues
  // is not nullptr, whatever part it makes. Every other row is asked for its whole pass, from 0.
  int64_t from = 0;
  ToneVoice<T>& left;  // each channel's tone
  ToneVoice<T>& right;
  ToneVoice<T>& trigger;  // the trigger burst's sine
  SampleRounder<T>& leftRounder;
  SampleRounder<T>& rightRounder;
  NoiseSource& noise;                        // white noise's draws
  std::vector<SignalEvent>* cues = nullptr;  // the pass's cues, frames from its start

  void Cue(const SignalEvent& e) const {
    if (cues != nullptr) cues->push_back(e);
  }
  // Frames from..from+count of both channels silent (dither alone where the format dithers).
  void Silence(int64_t from, int64_t count) const {
    leftRounder.Silence(out + 2 * from, count);
    rightRounder.Silence(out + 2 * from + 1, count);
  }
};

// A block render of any of the three sample types.
struct BlockJob {
  std::variant<BlockRender<int16_t>*, BlockRender<int32_t>*, BlockRender<float>*> render;

  // Calls f with the block render of the job's type.
  template <class F>
  void Visit(F&& f) const {
    std::visit([&](auto* r) { f(*r); }, render);
  }
};

}  // namespace tessimar
