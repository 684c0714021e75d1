// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a listener beside the device sees of an output run: each open's format and every header
// as it is submitted, before the device has it. The signal view's frame tap is one; a run
// without a tap (the command line, a closed view) pays nothing for it.
//
// A tap attached while a run plays is told of the open and of the last two headers submitted
// (those the device may still be playing) at once. Both calls come on the run owner's thread, from
// the open report's handler and from each submit; they must not block or allocate, and must leave
// the header untouched.
#include <cstdint>

#include "output/OutputFormat.h"
#include "output/WaveHeader.h"

namespace tessimar::output {

class SubmitTap {
 public:
  virtual ~SubmitTap() = default;
  // A new open has started playing format; frame counts start again at 0.
  virtual void Opened(const OutputFormat& format) = 0;
  // header goes to the device now; its first frame is frame startFrame of this open (counted
  // as submitted, a looped header once). frequencyHz is the left channel's frequency the run
  // holds for it (0 when it has none).
  virtual void Submitted(const WaveHeader& header, int64_t startFrame, double frequencyHz) = 0;
};

}  // namespace tessimar::output
