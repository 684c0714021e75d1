// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of the frame queue between the output run and the signal view: either the start of
// a new open (its sample rate) or up to kFrames frames of what was submitted, as normalized
// stereo floats.
#include <cstdint>

namespace tessimar::view {

struct FrameBlock {
  // 1024 frames: 23 ms at 44100 Hz, 5 ms at 192000 Hz; a 1.3 s step buffer is 56 blocks.
  static constexpr int32_t kFrames = 1024;
  static constexpr int32_t kChannels = 2;  // left, right

  enum class Kind : uint8_t {
    kOpened,  // a new open: frame counts start again at 0; sampleRate is set
    kFrames,  // samples holds frames frames from startFrame on
  };
  Kind kind = Kind::kFrames;
  int32_t sampleRate = 0;  // frames per second (kOpened)
  int64_t startFrame = 0;  // of this open, counted as submitted
  int32_t frames = 0;      // 0 .. kFrames
  // The header these frames come from repeats until the run stops: frames from loopStart on,
  // loopFrames of them. loopFrames 0: it plays once.
  int64_t loopStart = 0;
  int64_t loopFrames = 0;
  double frequencyHz = 0.0;                 // the run's left frequency for these frames; 0 none
  float samples[kFrames * kChannels] = {};  // interleaved, left first, -1 .. 1
};

}  // namespace tessimar::view
