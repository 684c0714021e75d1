// SPDX-License-Identifier: GPL-3.0-or-later
// The one-period sums of harmonics (HarmonicSum.h) against the slow reference: every frame of
// the one-second block worked out on its own, sine by sine, in every channel relation and both
// quarter rules, for fundamentals whose period is short (1000 Hz: 441 frames), the whole block
// (997 Hz) and one that shares a factor with the rate (21 Hz); partials at or above half the rate
// are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/Generator.h"
#include "synth/HarmonicSum.h"

namespace tessimar {
namespace {

constexpr int32_t kRate = 44100;

TEST(HarmonicSum, EveryFrameIsTheDirectSumInEveryChannelRelation) {
  const double pi = std::numbers::pi;
  // The 30th harmonic of 1000 Hz (30 kHz) is above half the rate and must be left out.
  const std::vector<Partial> partials = {
      {1, 1.0, 0.0}, {2, 0.1, 0.5}, {7, -0.03, -2.0}, {30, 0.5, 0.0}};
  for (const int32_t hz : {1000, 997, 21}) {
    for (const ChannelMode mode : {ChannelMode::kInPhase, ChannelMode::k180, ChannelMode::k90}) {
      for (const QuarterRule rule : {QuarterRule::kFundamental, QuarterRule::kEachPartial}) {
        SCOPED_TRACE(::testing::Message() << hz << " Hz, mode " << static_cast<int>(mode)
                                          << ", rule " << static_cast<int>(rule));
        Generator g;
        g.selection.channelMode = mode;
        g.selection.leftGain = 1.0L;
        g.selection.rightGain = 0.5L;
        testing::BlockFixture<int32_t> block(g, kRate, kRate);
        RenderHarmonicSum(block.render, hz, partials, PeakRule::kAmplitudeSum, rule);
        double amplitudeSum = 0.0;
        for (const Partial& p : partials) {
          if (2 * p.harmonic * hz < kRate) amplitudeSum += std::fabs(p.amplitude);
        }
        const double left = 8388607.0 / amplitudeSum;
        const double right = (mode == ChannelMode::k180 ? -1.0 : 1.0) * 4194304.0 / amplitudeSum;
        for (int32_t j = 0; j < kRate; ++j) {
          double l = 0.0;
          double r = 0.0;
          for (const Partial& p : partials) {
            if (2 * p.harmonic * hz >= kRate) continue;
            const double x = 2.0 * pi * p.harmonic * hz * j / kRate + p.phase;
            const double turn = mode != ChannelMode::k90            ? 0.0
                                : rule == QuarterRule::kFundamental ? pi / 2.0 * p.harmonic
                                                                    : pi / 2.0;
            l += p.amplitude * std::sin(x);
            r += p.amplitude * std::sin(x + turn);
          }
          ASSERT_NEAR(block.values[2 * j], left * l, 0.5 + 1e-6) << j;
          ASSERT_NEAR(block.values[2 * j + 1], right * r, 0.5 + 1e-6) << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessimar
