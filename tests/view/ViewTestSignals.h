// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stereo test frames for the view's tests: sines with a known frequency, level and phase
// between the channels, as normalized floats and as the 16-bit header the output run submits.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tessimar::view::test {

// frames interleaved stereo frames of a sine at hz (rate in Hz), peak amplitude, the right
// channel rightDegrees ahead of the left; the left starts at startPhase radians.
inline std::vector<float> StereoSine(int32_t frames, double hz, int32_t rate, double amplitude,
                                     double rightDegrees, double startPhase = 0.0) {
  std::vector<float> out(static_cast<std::size_t>(frames) * 2);
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double ahead = rightDegrees * std::numbers::pi / 180.0;
  for (int32_t i = 0; i < frames; ++i) {
    out[static_cast<std::size_t>(i) * 2] =
        static_cast<float>(amplitude * std::sin(w * i + startPhase));
    out[static_cast<std::size_t>(i) * 2 + 1] =
        static_cast<float>(amplitude * std::sin(w * i + startPhase + ahead));
  }
  return out;
}

// The same rounded to 16-bit values.
inline std::vector<int16_t> StereoSine16(int32_t frames, double hz, int32_t rate, double amplitude,
                                         double rightDegrees) {
  const std::vector<float> f = StereoSine(frames, hz, rate, amplitude, rightDegrees);
  std::vector<int16_t> out(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    out[i] = static_cast<int16_t>(std::lround(f[i] * 32767.0));
  }
  return out;
}

}  // namespace tessimar::view::test
