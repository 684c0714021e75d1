// SPDX-License-Identifier: GPL-3.0-or-later
// The table oscillator and the half-octave band index.
#include "synth/Oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/ToneTable.h"

namespace tessimar {
namespace {

using testing::ReferenceIncrement;
using testing::ReferenceSample;

// Checks the path from a frequency to table reads: PhaseIncrement turns hertz into a step of a
// 30-bit phase, and RenderTone reads the table at that phase, writes one channel of an interleaved
// buffer and leaves the advanced phase for the next call. The ramp table makes a wrong read
// visible, since neighbouring entries differ. Expected values come from the reference functions in
// the test support. MarkerIndex, which sorts frequencies into half-octave bands, is checked on its
// own.
std::vector<int16_t> RampTable() {
  // Entry k holds k - 16384, so every read shows which entry it came from.
  std::vector<int16_t> t(kToneTableSize);
  for (int k = 0; k < kToneTableSize; ++k) t[k] = static_cast<int16_t>(k - 16384);
  return t;
}

TEST(PhaseIncrement, KnownFrequencies) {
  struct Case {
    long double hz;
    uint32_t increment;
  };
  // The increment is hz x 2^30 / 44100, rounded to nearest: 20 Hz gives 486957.74, so 486958, and
  // 22050 Hz gives exactly half a cycle, 2^29.
  for (const Case c : {Case{1000, 24347887}, Case{2000, 48695774}, Case{20, 486958},
                       Case{20000, 486957743}, Case{0, 0}, Case{22050, 536870912}}) {
    EXPECT_EQ(PhaseIncrement(c.hz), c.increment) << static_cast<double>(c.hz);
  }
}

TEST(PhaseIncrement, HugeNegativeAndNotANumberStayInsideTheCycle) {
  // A whole cycle per frame (44100 Hz) more plays exactly the same.
  EXPECT_EQ(PhaseIncrement(45100.0L), PhaseIncrement(1000.0L));
  EXPECT_EQ(PhaseIncrement(44100.0L * 1e6L + 1000.0L), PhaseIncrement(1000.0L));
  // Negative: the phase runs backwards by the same amount.
  EXPECT_EQ(PhaseIncrement(-1000.0L), (1u << 30) - 24347887u);
  // Equal steps forwards and backwards add up to a whole cycle, which the mask turns into 0.
  EXPECT_EQ((PhaseIncrement(-1000.0L) + PhaseIncrement(1000.0L)) & kPhaseMask, 0u);
  // 1e4000L is far beyond the range of a double, so the reduction to one cycle has to work in
  // extended precision.
  for (const long double hz : {1e30L, -1e30L, 1e4000L}) {
    EXPECT_LT(PhaseIncrement(hz), 1u << 30) << static_cast<double>(hz);
  }
  // Neither value has a place in the cycle, and the result is fixed at 0, a phase that stands
  // still.
  EXPECT_EQ(PhaseIncrement(std::numeric_limits<long double>::quiet_NaN()), 0u);
  EXPECT_EQ(PhaseIncrement(std::numeric_limits<long double>::infinity()), 0u);
}

TEST(RenderTone, MatchesTheReferenceAtAnyStartPhaseAndLength) {
  const auto table = RampTable();
  // Lengths around the loop's four values a turn, and one long enough to wrap the phase often.
  for (const int frames : {1, 3, 4, 6, 5003}) {
    for (const long double hz : {20.0L, 997.3L, 19999.99L, 30000.0L, -440.0L}) {
      // 0x3FFFFFFF is the last phase of the cycle, so a forward step wraps at once: at 20 Hz one
      // frame leads to 486958 - 1 = 486957.
      for (const uint32_t phase0 : {0u, kQuarterCycle, 0x3FFFFFFFu}) {
        // One spare frame at the end and the fill value 7 show writes to the other channel or past
        // the last frame.
        std::vector<int16_t> buffer(2 * frames + 2, 7);
        uint32_t phase = phase0;
        RenderTone(table.data(), Channel::kLeft, buffer.data(), frames, 0, phase, hz);
        const uint32_t inc = ReferenceIncrement(hz);
        for (int n = 0; n < frames; ++n) {
          ASSERT_EQ(buffer[2 * n], ReferenceSample(table.data(), phase0, inc, n)) << n;
          ASSERT_EQ(buffer[2 * n + 1], 7) << n;  // the other channel is left alone
        }
        EXPECT_EQ(buffer[2 * frames], 7) << frames;  // nothing past the last frame
        EXPECT_EQ(phase, static_cast<uint32_t>((phase0 + uint64_t{inc} * frames) & kPhaseMask));
      }
    }
  }
}

TEST(RenderTone, FirstValueReadsThePhaseAsItCameIn) {
  std::vector<int16_t> sine(kToneTableSize);
  FillSineTable(sine.data(), 1.0L);
  std::vector<int16_t> buffer(2, 5);
  uint32_t phase = 0;
  RenderTone(sine.data(), Channel::kLeft, buffer.data(), 1, 0, phase, 1000.0L);
  EXPECT_EQ(buffer[0], 0);
  // The phase is set again because the call before advanced it. A quarter cycle is the peak of the
  // sine, so reading after the step instead of before it would miss both expected values.
  phase = kQuarterCycle;
  RenderTone(sine.data(), Channel::kLeft, buffer.data(), 1, 0, phase, 1000.0L);
  EXPECT_EQ(buffer[0], 32767);
}

TEST(RenderTone, NoFramesWritesNothingAndKeepsThePhase) {
  const auto table = RampTable();
  std::vector<int16_t> buffer(8, 3);
  // A negative count has to act like zero; neither the buffer nor the phase may change.
  for (const int32_t frames : {0, -5}) {
    uint32_t phase = 12345;
    RenderTone(table.data(), Channel::kLeft, buffer.data(), frames, 0, phase, 1000.0L);
    EXPECT_EQ(phase, 12345u);
    for (const int16_t v : buffer) EXPECT_EQ(v, 3);
  }
}

TEST(RenderTone, RightChannelAndOddStartLandOnTheSamePositions) {
  const auto table = RampTable();
  std::vector<int16_t> a(200, 1);
  std::vector<int16_t> b(200, 1);
  uint32_t pa = 777;
  uint32_t pb = 777;
  RenderTone(table.data(), Channel::kRight, a.data(), 100, 0, pa, 3000.0L);
  // The start index counts values, not frames: the left channel from 1 writes positions 1, 3, 5
  // and so on, the same as the right channel from 0.
  RenderTone(table.data(), Channel::kLeft, b.data(), 100, 1, pb, 3000.0L);
  EXPECT_EQ(a, b);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(a[2 * n], 1) << n;
}

TEST(RenderTone, PiecesEqualOneCall) {
  const auto table = RampTable();
  for (const long double hz : {1000.0L, 12345.678L}) {
    std::vector<int16_t> whole(2 * 3000);
    std::vector<int16_t> pieces(2 * 3000);
    uint32_t p1 = 99;
    uint32_t p2 = 99;
    RenderTone(table.data(), Channel::kLeft, whole.data(), 3000, 0, p1, hz);
    int32_t done = 0;
    // Uneven pieces, one of them empty, cut the loop's groups of four at different places. The
    // result matches only if each call takes up the phase the last one left.
    for (const int32_t n : {1, 999, 0, 1500, 500}) {
      // The start is 2 x done because each finished frame takes two values of the buffer.
      RenderTone(table.data(), Channel::kLeft, pieces.data(), n, 2 * done, p2, hz);
      done += n;
    }
    EXPECT_EQ(done, 3000);
    EXPECT_EQ(whole, pieces);
    EXPECT_EQ(p1, p2);
  }
}

TEST(MarkerIndex, HalfOctaveBands) {
  struct Case {
    long double hz;
    int32_t band;
  };
  // Band n runs from above 2^(n/2) Hz up to and including 2^((n+1)/2) Hz. For 1000 Hz, 2 x log2 is
  // 19.93, so band 19; 1024 Hz gives exactly 20 and still belongs to 19, while 1449 Hz lies just
  // above 21 and gets 21.
  for (const Case c :
       {Case{20, 8}, Case{1000, 19}, Case{2000, 21}, Case{20000, 28}, Case{1024, 19},
        Case{1449, 21}, Case{std::pow(2.0L, 10.5L), 20}, Case{1.4142L, 0}, Case{1.4143L, 1}}) {
    EXPECT_EQ(MarkerIndex(c.hz), c.band) << static_cast<double>(c.hz);
  }
}

TEST(MarkerIndex, BelowOneHertzIsBandZero) {
  // Carried on downwards, the band rule would give -1 for 1 Hz and -3 for 0.5 Hz, and zero,
  // negative and NaN inputs have no usable logarithm; the index is held at 0 for them.
  for (const long double hz :
       {1.0L, 0.5L, 0.0L, -20.0L, std::numeric_limits<long double>::quiet_NaN()}) {
    EXPECT_EQ(MarkerIndex(hz), 0) << static_cast<double>(hz);
  }
}

}  // namespace
}  // namespace tessimar
