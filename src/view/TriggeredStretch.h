// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stretch of heard frames that starts at a trigger, so that a steady signal gives the same
// frames picture after picture: the scope's trace and the phase view's points. It is read from
// the frame history just before the frame being heard, starting at the latest rising zero
// crossing of the left channel within two periods of the frequency heard (or at the trigger
// burst, on the right channel, when that is on), with the frames between samples interpolated
// linearly from there. Without a trigger it is the latest frames as they are.
#include <cstdint>
#include <vector>

#include "view/FrameHistory.h"

namespace tessimar::view {

class TriggeredStretch {
 public:
  // frames interleaved stereo frames ending at most at heard (exclusive). hz: the frequency
  // heard (0 unknown: the search spans the stretch's own length). burst: look for the trigger
  // burst over the last 1.5 s first. False when the history holds nothing of this open.
  bool Read(const FrameHistory& history, int64_t heard, int32_t frames, double hz, bool burst);

  const std::vector<float>& frames() const { return frames_; }  // interleaved, left first
  bool triggered() const { return triggered_; }

 private:
  std::vector<float> read_;  // the stretch read from the history, interleaved
  std::vector<float> frames_;
  bool triggered_ = false;
};

}  // namespace tessimar::view
