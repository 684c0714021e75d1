// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output run's tap for the signal view: every submitted header goes into the frame queue
// as normalized float frames. The one place where the run's sample encoding (16-bit or 24-bit
// signed, or 32-bit float, little-endian) becomes the view's -1 .. 1 floats.
#include <cstdint>

#include "output/SubmitTap.h"
#include "view/FrameQueue.h"

namespace tessimar::view {

class FrameTap final : public output::SubmitTap {
 public:
  explicit FrameTap(FrameQueue& queue) : queue_(queue) {}

  void Opened(const output::OutputFormat& format) override;
  // Pushes the header's frames block by block; blocks that find the queue full are dropped.
  void Submitted(const WaveHeader& header, int64_t startFrame, double frequencyHz) override;

  // 16-bit signed to -1 .. 1 (full scale 32768).
  static void ToFloat(const int16_t* in, float* out, int32_t values);
  // values samples of encoding, little-endian, to -1 .. 1 (24-bit: full scale 8388608; float
  // as it is).
  static void ToFloat(const unsigned char* in, SampleEncoding encoding, float* out, int32_t values);

 private:
  FrameQueue& queue_;
  int32_t channels_ = 2;                            // of the present open; the view shows two
  SampleEncoding encoding_ = SampleEncoding::kS16;  // of the present open
};

}  // namespace tessimar::view
