#pragma once
// How much a trace is magnified to fill its view: the largest power of two (1 .. 1024) that
// keeps peak within full scale, so a signal at -20 dBFS is drawn 8 times larger and the factor
// stays a round number to read off.
#include <cstdint>

namespace tessimar::view {

int32_t DisplayGain(float peak);

// The largest magnitude of count interleaved stereo frames.
float PeakOf(const float* interleaved, int32_t frames);

}  // namespace tessimar::view
