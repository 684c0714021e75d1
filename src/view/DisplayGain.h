// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How much a trace is magnified to fill its view: the largest power of two (1 .. 1024) that
// keeps peak within full scale, so a signal at -20 dBFS is drawn 8 times larger and the factor
// stays a round number to read off.
#include <cstdint>

namespace tessimar::view {

int32_t DisplayGain(float peak);

// The display gain of a view from picture to picture: it drops at once when a picture's peak
// needs less (nothing is drawn past full scale) and rises only once kRisePictures pictures in a
// row have allowed more, so noise whose peak wanders about a power of two does not flip the
// trace's size (and the label with it) from one picture to the next.
class HeldGain {
 public:
  static constexpr int32_t kRisePictures = 15;  // half a second at 30 pictures a second
  // The gain for a picture whose peak is peak.
  int32_t Next(float peak);
  void Reset() { *this = HeldGain(); }  // a new signal: the next picture's own gain

 private:
  int32_t gain_ = 0;           // 0: no picture yet
  int32_t higher_ = 0;         // pictures in a row that allowed more than gain_
  int32_t lowestAllowed_ = 0;  // the smallest gain those pictures allowed
};

// The largest magnitude of count interleaved stereo frames.
float PeakOf(const float* interleaved, int32_t frames);

}  // namespace tessimar::view
