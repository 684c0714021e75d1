#include "synth/Aliasing.h"

#include <cmath>

#include "synth/SampleFormat.h"

namespace tessimar {

namespace {
constexpr long double kRate = kSampleRate;  // frames per second of every generated tone
}  // namespace

long double HeardFrequency(long double hz) {
  const long double image = std::fmod(std::fabs(hz), kRate);  // 0 <= image < 44100
  return image > kRate / 2 ? kRate - image : image;
}

}  // namespace tessimar
