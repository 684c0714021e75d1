// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A reference oscillator and generator set-ups for the synthesis tests; rendering a whole
// signal is tests/support/RenderedSignal.h.
#include <cmath>
#include <cstdint>
#include <vector>

#include "RenderedSignal.h"
#include "synth/BlockRender.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/NoiseSource.h"
#include "synth/SampleRounder.h"
#include "synth/SpeedMode.h"
#include "synth/ToneTable.h"
#include "synth/ToneVoice.h"

namespace tessimar::testing {

// Frames of one pass of the selection's speed, as its row gives them at the format's rate; 0 for
// a steady tone or a code no row has.
inline int64_t PassFrames(const Selection& s) {
  const SpeedTraits* speed = FindSpeed(s.speedMode);
  if (speed == nullptr || speed->passFrames == nullptr) return 0;
  return speed->passFrames(s, s.format.sampleRate);
}

// round(f x 2^30 / 44100) in long double, ties to even, reduced into 0..2^30-1.
inline uint32_t ReferenceIncrement(long double hz) {
  long double inc = std::nearbyint(hz * 1073741824.0L / 44100.0L);
  inc = std::fmod(inc, 1073741824.0L);
  if (inc < 0) inc += 1073741824.0L;
  return static_cast<uint32_t>(inc);
}

// Frame n of a tone read from a table: entry ((phase0 + n x inc) mod 2^30) >> 15.
template <class T>
T ReferenceSample(const T* table, uint32_t phase0, uint32_t inc, int64_t n) {
  const uint64_t phase =
      (phase0 + static_cast<uint64_t>(inc) * static_cast<uint64_t>(n)) & 0x3FFFFFFFull;
  return table[phase >> 15];
}

// A generator as the window sets it up: both channels at gain `gain`, sine tables stale.
inline void SetUpGenerator(Generator& g, SpeedMode speedMode, int32_t f1, int32_t f2,
                           bool sweepLinear, long double gain = 1.0L) {
  g.selection.speedMode = speedMode;
  g.selection.f1 = f1;
  g.selection.f2 = f2;
  g.selection.sweepLinear = sweepLinear;
  g.selection.leftGain = gain;
  g.selection.rightGain = gain;
  g.leftTableValid = false;
  g.rightTableValid = false;
}

inline uint64_t Fnv1a(const int16_t* values, std::size_t count) {
  uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<uint16_t>(values[i]);
    for (int b = 0; b < 2; ++b) {
      h ^= (v >> (8 * b)) & 0xFFu;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// A block job of frames stereo samples of type T at rate, for calling a block renderer
// directly: fresh voices, the format's rounders with the dither seeds the program uses, and a
// noise source of seed 1.
template <class T>
struct BlockFixture {
  BlockFixture(Generator& g, int32_t rate, int64_t frames)
      : values(static_cast<std::size_t>(2 * frames)),
        leftRounder(g.selection.format, kLeftDitherSeed),
        rightRounder(g.selection.format, kRightDitherSeed),
        noise(1),
        render{.g = g,
               .rate = rate,
               .out = values.data(),
               .frames = frames,
               .left = left,
               .right = right,
               .trigger = trigger,
               .leftRounder = leftRounder,
               .rightRounder = rightRounder,
               .noise = noise} {}
  std::vector<T> values;
  ToneVoice<T> left, right, trigger;
  SampleRounder<T> leftRounder, rightRounder;
  NoiseSource noise;
  BlockRender<T> render;
};

}  // namespace tessimar::testing
