// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/JitterTest.h"

#include <cmath>
#include <numbers>

#include "synth/Generator.h"

namespace tessimar {
namespace {

// The tone's sample a in LSBs, and the value one LSB stands for in T's units.
template <class T>
struct JitterGrid {
  static long long ToneLsbs(long double gain) {
    const long double top = (gain < 0.0L ? -gain : gain) * SampleGrid<T>::kFullScale;
    // The peak is rounded to the grid first and then divided. With a peak of 32767 the quotient is
    // about 23169.77, so a is 23170.
    return std::llround(static_cast<long double>(std::llround(top)) /
                        std::numbers::sqrt2_v<long double>);
  }
  static constexpr long double kLsb = 1.0L;
};
template <>
struct JitterGrid<float> {
  // Float borrows the 24-bit count of LSBs, and kLsb then scales it by 2^-23.
  static long long ToneLsbs(long double gain) { return JitterGrid<int32_t>::ToneLsbs(gain); }
  static constexpr long double kLsb = 1.0L / 8388608.0L;
};

template <class T>
void JitterChannel(T* out, int64_t frames, long double gain, bool invert, int64_t toneAhead) {
  // Without this early return a channel at gain 0 would still carry the one-LSB square, because
  // only the tone depends on the gain.
  if (gain == 0.0L) {
    for (int64_t j = 0; j < frames; ++j) out[2 * j] = T{0};
    return;
  }
  const long long a = JitterGrid<T>::ToneLsbs(gain);
  for (int64_t j = 0; j < frames; ++j) {
    // Frames 0 to 3 give a, a, -a, -a; with toneAhead 1 they give a, -a, -a, a. The square below
    // ignores toneAhead.
    const long long tone = (j + toneAhead) % 4 < 2 ? a : -a;
    const long long square = j % kJitterSquarePeriod < kJitterSquarePeriod / 2 ? 1 : 0;
    // The sign is applied after the addition, so the square is inverted with the tone and runs
    // between 0 and -1.
    const long long x = invert ? -(tone + square) : tone + square;
    out[2 * j] = Quantise<T>(static_cast<long double>(x) * JitterGrid<T>::kLsb);
  }
}

}  // namespace

void RenderJitterTest(const BlockJob& job) {
  job.Visit([](auto& r) {
    const Selection& s = r.g.selection;
    JitterChannel(r.out, r.frames, s.leftGain, false, 0);
    JitterChannel(r.out + 1, r.frames, s.rightGain, s.channelMode == ChannelMode::k180,
                  s.channelMode == ChannelMode::k90 ? 1 : 0);
  });
}

int64_t JitterTestFrames(const Selection&, int32_t) { return kJitterBlockFrames; }

}  // namespace tessimar
