// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stretch's frames as the picture walks through it once from start to end: a window of
// them in memory, read ahead from the job's source in large reads and forgotten behind the
// walk, so that the memory taken is bounded by the largest piece asked for at once (an analysis
// window, a read), never by the file's length.
#include <cstdint>
#include <string>
#include <vector>

#include "plot/PlotJob.h"

namespace tessimar::plot {

class StretchFrames {
 public:
  // frames: in the stretch; channels: in each frame the source gives.
  StretchFrames(PlotSource& source, int64_t frames, int32_t channels)
      : source_(source), frames_(frames), channels_(channels) {}

  // Frames first .. first + count - 1 (inside the stretch), interleaved, valid until the next
  // call. Frames before keepFrom (and before first) may be forgotten: a later call asks for
  // nothing before the smaller of the two. nullptr after a failed read (error() says why).
  const float* Get(int64_t first, int64_t count, int64_t keepFrom);
  const std::string& error() const { return error_; }

 private:
  // Frames read at a time (with four channels, 1 MiB of floats).
  static constexpr int64_t kReadFrames = int64_t{1} << 16;
  PlotSource& source_;
  const int64_t frames_;
  const int32_t channels_;
  std::vector<float> held_;  // frames heldFirst_ .. heldFirst_ + heldFrames_ - 1
  int64_t heldFirst_ = 0;
  int64_t heldFrames_ = 0;
  std::vector<float> read_;  // the source's last read
  std::string error_;
};

}  // namespace tessimar::plot
