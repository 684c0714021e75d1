// Fast sweeps (layout, step frequencies, de-click, trigger burst), stepped-run preparation and
// what an export writes.
#include "synth/SignalBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/Generator.h"
#include "synth/Oscillator.h"
#include "synth/SpeedMode.h"
#include "synth/StepRefill.h"

namespace tessimar {
namespace {

using testing::CollectingSink;
using testing::RecordingSubmitter;
using testing::ReferenceIncrement;
using testing::ReferenceSample;
using testing::SetUpGenerator;

// Used only for the cosine weights in ReferenceDeclick; the sweeps themselves are compared through
// integer phases and need no pi.
constexpr double kPi = 3.14159265358979323846;

// All lengths are in frames, and a sweep takes silentFrames + steps x stepFrames of them. A frame
// is one left and one right value, so buffer indices are twice these numbers.
struct SweepLayout {
  int32_t steps;
  int32_t silentFrames;
  int32_t stepFrames;
};
// 13230 + 20 x 2205 = 57330 frames: 0.3 s of silence, then one second of sweep in steps of 50 ms
// at 44.1 kHz.
constexpr SweepLayout kStepped{20, 13230, 2205};
// 14319 + 1000 x 43 = 57319 frames, 11 fewer than the stepped layout, which is why the two modes
// return different lengths.
constexpr SweepLayout kSmooth{1000, 14319, 43};

// The undecorated sweep: silence, then one step after another at the given frequencies, each
// channel's phase running through all steps from 0.
std::vector<int16_t> ReferenceSweep(const Generator& g, const SweepLayout& layout,
                                    const std::vector<long double>& stepHz) {
  // Everything starts at 0, so the lead-in silence needs no loop of its own; writing begins at
  // frame silentFrames.
  std::vector<int16_t> out(2 * (layout.silentFrames + layout.steps * layout.stepFrames), 0);
  uint64_t left = 0;
  uint64_t right = 0;
  int64_t frame = layout.silentFrames;
  for (const long double hz : stepHz) {
    const uint32_t inc = ReferenceIncrement(hz);
    for (int32_t n = 0; n < layout.stepFrames; ++n, ++frame) {
      // A full cycle is 2^30 phase units, so the masked phase shifted right by 15 gives an index
      // from 0 to 32767. The accumulators are masked only here. They may run past a cycle freely,
      // because 2^30 divides the 64-bit wrap as well.
      out[2 * frame] = g.leftTable[(left & kPhaseMask) >> 15];
      out[2 * frame + 1] = g.rightTable[(right & kPhaseMask) >> 15];
      // The phase advances after the sample is taken, so the first sweep frame is read at phase 0.
      // It is not reset between steps, which keeps the waveform continuous when the frequency
      // changes.
      left += inc;
      right += inc;
    }
  }
  return out;
}

std::vector<long double> LogSteps(long double f1, long double f2, int32_t n) {
  std::vector<long double> hz;
  // The divisor must stay a long double: k / (n - 1) in integers would be 0 for every step but the
  // last. With n = 20 the exponents run 0, 1/19, ... 1, so the first step is f1 and the last is
  // f2.
  for (int32_t k = 0; k < n; ++k) hz.push_back(f1 * std::pow(f2 / f1, k / (n - 1.0L)));
  return hz;
}

std::vector<long double> LinearSteps(long double f1, long double f2, int32_t n) {
  std::vector<long double> hz;
  // The extra hundredth is part of the expected frequencies, so the last step is f2 + 0.01. From
  // 20 to 20000 in 20 steps the increment is 19980.01 / 19 = 1051.58 Hz; for a downward sweep it
  // is negative.
  for (int32_t k = 0; k < n; ++k) hz.push_back(f1 + k * ((f2 + 0.01L - f1) / (n - 1)));
  return hz;
}

std::vector<int16_t> Buffer1(const Generator& g, int32_t frames) {
  // Returns a copy, so a result taken here stays valid for comparison after the same generator
  // prepares another signal into its buffer.
  return std::vector<int16_t>(g.buffer1.get(), g.buffer1.get() + 2 * frames);
}

TEST(FastSweep, SteppedLogLayoutAndFrequencies) {
  Generator g;
  SetUpGenerator(g, kFastStepped, 100, 1000, 0, 0.5L);
  ASSERT_EQ(PrepareSignal(g, nullptr), 57330);
  const auto got = Buffer1(g, 57330);
  EXPECT_EQ(got, ReferenceSweep(g, kStepped, LogSteps(100, 1000, 20)));
  EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 2 * 13230, [](int16_t v) { return v == 0; }));
  // Twenty steps have 19 gaps between them, so the ratio for 100 to 1000 Hz is the 19th root of
  // 10, about 1.129.
  EXPECT_NEAR(static_cast<double>(g.run.stepRatio), std::pow(10.0, 1.0 / 19), 1e-15);
}

TEST(FastSweep, SmoothUsesFrames57319AndLeavesTheRestOfTheBuffer) {
  Generator g;
  SetUpGenerator(g, kFastSmooth, 50, 1000, 0);
  // The whole buffer is filled with a value that silence would not produce, so both a write past
  // the sweep and a clearing of the tail show up below.
  std::fill_n(g.buffer1.get(), kBufferValues, int16_t{0x1234});
  ASSERT_EQ(PrepareSignal(g, nullptr), 57319);
  EXPECT_EQ(Buffer1(g, 57319), ReferenceSweep(g, kSmooth, LogSteps(50, 1000, 1000)));
  for (int v = 2 * 57319; v < kBufferValues; ++v) ASSERT_EQ(g.buffer1[v], 0x1234) << v;
}

TEST(FastSweep, LinearWideEndsAtTwentyKilohertzAndAHundredth) {
  Generator g;
  SetUpGenerator(g, kFastStepped, 20, 20000, 1);
  PrepareSignal(g, nullptr);
  const auto steps = LinearSteps(20, 20000, 20);
  EXPECT_NEAR(static_cast<double>(steps.back()), 20000.01, 1e-9);
  // Checks that the hundredth can be seen at all: 0.01 Hz is about 243 phase units per frame at
  // 44.1 kHz. If both increments were equal, the buffer comparison could not tell the two end
  // frequencies apart.
  EXPECT_NE(ReferenceIncrement(steps.back()), ReferenceIncrement(20000));
  EXPECT_EQ(Buffer1(g, 57330), ReferenceSweep(g, kStepped, steps));
}

TEST(FastSweep, EqualEndsAndDownwardSweeps) {
  Generator g;
  SetUpGenerator(g, kFastStepped, 440, 440, 0);
  PrepareSignal(g, nullptr);
  // Exact equality is wanted here: a ratio even slightly off 1 would let the frequency drift over
  // the steps.
  EXPECT_EQ(g.run.stepRatio, 1.0L);
  EXPECT_EQ(Buffer1(g, 57330), ReferenceSweep(g, kStepped, std::vector<long double>(20, 440)));

  // The same generator is set up again, so this also checks that nothing from the previous sweep
  // leaks into the next one.
  SetUpGenerator(g, kFastStepped, 5000, 500, 0);
  PrepareSignal(g, nullptr);
  EXPECT_LT(g.run.stepRatio, 1.0L);
  EXPECT_EQ(Buffer1(g, 57330), ReferenceSweep(g, kStepped, LogSteps(5000, 500, 20)));

  SetUpGenerator(g, kFastStepped, 5000, 500, 1);
  PrepareSignal(g, nullptr);
  // (500.01 - 5000) / 19 is about -236.8 Hz a step, so a downward linear sweep needs no separate
  // branch, only the sign.
  EXPECT_LT(g.run.stepIncrement, 0.0L);
  EXPECT_EQ(Buffer1(g, 57330), ReferenceSweep(g, kStepped, LinearSteps(5000, 500, 20)));
}

TEST(FastSweep, BothChannelsStartAtPhaseZeroInQuarterTurnMode) {
  Generator g;
  SetUpGenerator(g, kFastSmooth, 300, 3000, 0);
  g.selection.channelMode = 3;
  g.run.leftPhase = 0;
  g.run.rightPhase = kQuarterCycle;  // the stepped modes' start phases do not reach fast sweeps
  PrepareSignal(g, nullptr);
  // Left and right can be compared directly because the set-up gives both channels the same level.
  // A quarter-cycle lead on the right would make the frames differ.
  for (int f = 0; f < 57319; ++f) ASSERT_EQ(g.buffer1[2 * f], g.buffer1[2 * f + 1]) << f;
}

// The fades as described, applied to an undecorated sweep: c frames out at the end, d frames in
// after the silence (left over frames s+1..s+d, right one frame earlier); d = 0 for none.
std::vector<int16_t> ReferenceDeclick(std::vector<int16_t> v, int32_t frames, int32_t silent,
                                      int32_t c, int32_t d) {
  auto apply = [&](int32_t at, double w) {
    // Rounds to the nearest integer instead of truncating as a plain cast would. The results are
    // compared for equality, so the rounding has to agree in every value.
    v[at] = static_cast<int16_t>(std::nearbyint(v[at] * w));
  };
  for (int32_t j = frames - c; j < frames; ++j) {
    const int32_t k = j - (frames - c);
    // The weight falls from 1 at k = 0 to almost 0 at k = c - 1, following half a cosine. It never
    // quite reaches 0, since that would need k = c.
    const double w = (std::cos(k * kPi / c) + 1.0) * 0.5;
    apply(2 * j, w);
    apply(2 * j + 1, w);
  }
  // Walks backwards from full level towards the silence. With silent = 13230 and d = 147, k = 0 is
  // left frame 13377 and right frame 13376, and k = 146 is left frame 13231 and right frame 13230.
  // The left value of frame 13230 is not scaled.
  for (int32_t k = 0; k < d; ++k) {
    const double w = (std::cos(k * kPi / d) + 1.0) * 0.5;
    apply(2 * (silent + d - k), w);          // left value of frame s + d - k
    apply(2 * (silent + d - k - 1) + 1, w);  // right value of the frame before
  }
  return v;
}

TEST(Declick, FadeLengthsFollowTheEndFrequencies) {
  struct Case {
    uint8_t mode;
    int32_t f1;
    int32_t f2;
    int32_t fadeIn;  // 0: none
    int32_t fadeOut;
  };
  // A length is 308700 div (4 x f), at least 147, with the fade-in taken from f1 and the fade-out
  // from f2. So 300 Hz gives 257, 40 Hz gives 1929, and 1000 Hz would give 77 and is raised to
  // 147. The fade-in is dropped entirely, not shortened, when twice the silence plus the fade
  // exceeds the signal: 4 Hz gives 19293, and 2 x (13230 + 19293) = 65046.
  const Case cases[] = {
      {kFastStepped, 20, 20000, 3858, 147},  // 308700 div 80 = 3858; 20 kHz gives the minimum
      {kFastSmooth, 20, 20000, 3858, 147},
      {kFastStepped, 1000, 20, 147, 3858},  // downwards: lengths still from f1 and f2
      {kFastStepped, 5, 1000, 15435, 147},  // 2 x (13230 + 15435) = 57330: just fits
      {kFastSmooth, 5, 1000, 0, 147},       // 2 x (14319 + 15435) > 57319
      {kFastStepped, 4, 1000, 0, 147},
      {kFastSmooth, 4, 1000, 0, 147},
      {kFastStepped, 300, 40, 257, 1929},
  };
  for (const Case& c : cases) {
    Generator g;
    SetUpGenerator(g, c.mode, c.f1, c.f2, 0);
    const SweepLayout& layout = c.mode == kFastStepped ? kStepped : kSmooth;
    const int32_t frames = PrepareSignal(g, nullptr);
    // The plain signal is rendered first and faded by the reference, so this test depends on the
    // fades alone and not on the sweep's own samples being right.
    const auto plain = Buffer1(g, frames);
    g.selection.declick = true;
    ASSERT_EQ(PrepareSignal(g, nullptr), frames);
    const auto faded = Buffer1(g, frames);
    EXPECT_EQ(faded, ReferenceDeclick(plain, frames, layout.silentFrames, c.fadeOut, c.fadeIn))
        << c.f1 << ".." << c.f2 << " mode " << int{c.mode};
  }
}

TEST(TriggerBurst, RightChannelJustBeforeTheSweepNeverFaded) {
  struct Case {
    uint8_t mode;
    int32_t firstFrame;
  };
  // The burst is 441 frames long, 10 ms, and ends 220 frames before the sweep in both modes: 12569
  // + 441 + 220 = 13230 and 13658 + 441 + 220 = 14319.
  for (const Case c : {Case{kFastStepped, 12569}, Case{kFastSmooth, 13658}}) {
    Generator g;
    SetUpGenerator(g, c.mode, 20, 20000, 0, 0.0L);  // channels off: the burst ignores levels
    g.selection.declick = true;
    g.selection.trigger = true;
    const int32_t frames = PrepareSignal(g, nullptr);
    const uint32_t inc = ReferenceIncrement(2000);
    for (int32_t f = 0; f < frames; ++f) {
      ASSERT_EQ(g.buffer1[2 * f], 0) << f;
      const int32_t k = f - c.firstFrame;
      // With the channels at level 0, every value outside the burst has to be 0, on the right as
      // well. De-click is on, so any fade applied to the burst would break the exact match.
      const int16_t want =
          (k >= 0 && k < 441) ? ReferenceSample(g.triggerTable.get(), 0, inc, k) : 0;
      ASSERT_EQ(g.buffer1[2 * f + 1], want) << f;
    }
    // 20 cycles at peak 24575.
    const auto first = g.buffer1.get() + 2 * c.firstFrame + 1;
    int16_t peak = 0;
    // The stride of 2 stays on the right channel, since first already points at a right value.
    for (int k = 0; k < 441; ++k) peak = std::max(peak, first[2 * k]);
    EXPECT_EQ(peak, 24575);
  }
}

TEST(TriggerBurst, EveryGeneratorHasItsTriggerTable) {
  Generator g;  // no setup: a command-line run or an export state has the table too
  std::vector<int16_t> want(kToneTableSize);
  FillSineTable(want.data(), 0.75L);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), g.triggerTable.get()));
  g.selection.speedMode = kFastStepped;
  g.selection.f1 = 100;
  g.selection.f2 = 1000;
  g.selection.trigger = true;
  PrepareSignal(g, nullptr);
  // Reads the second frame of the burst, because the first, 12569, is taken at phase 0, where the
  // sine is 0.
  EXPECT_NE(g.buffer1[2 * 12570 + 1], 0);
}

TEST(PrepareSignal, StepLengthRatiosAndHeaders) {
  struct Case {
    int32_t stepMillis;
    uint32_t bytes;
  };
  // Bytes are (ms x 44100 div 1000) x 4, with the frames truncated first: 27 ms is 1190 frames, or
  // 4760 bytes. 1300 ms is exactly 57330 frames; longer steps are capped there and negative ones
  // give 0.
  for (const Case c : {Case{250, 44100}, Case{27, 4760}, Case{1300, 229320}, Case{1301, 229320},
                       Case{5000, 229320}, Case{-3, 0}}) {
    Generator g;
    SetUpGenerator(g, kNoSweep, 20, 20000, 0);
    g.selection.stepMillis = c.stepMillis;
    EXPECT_EQ(PrepareSignal(g, nullptr), 0);
    EXPECT_EQ(g.header1.bufferLength, c.bytes) << c.stepMillis;
    EXPECT_EQ(g.header2.bufferLength, c.bytes) << c.stepMillis;
  }
  EXPECT_EQ(StepBytes(250), 44100);
  EXPECT_EQ(StepBytes(1300), 229320);

  Generator g;
  SetUpGenerator(g, kSlow, 20, 20000, 0);
  g.selection.stepCount = 180;
  PrepareSignal(g, nullptr);
  // 180 steps have 179 ratios between them, so the ratio raised to 179 must span the whole range,
  // 20000 / 20 = 1000.
  EXPECT_NEAR(static_cast<double>(std::pow(g.run.stepRatio, 179.0L)), 1000.0, 1e-9);
  EXPECT_EQ(g.run.inverseStepRatio, 1.0L / g.run.stepRatio);
  EXPECT_EQ(g.run.stepIncrement, (20000.0L + 0.01L - 20.0L) / 179.0L);
  ASSERT_EQ(g.run.stepPlan.size(), 180u);
  EXPECT_EQ(g.run.stepPlan[0], 20.0L);
  EXPECT_NEAR(static_cast<double>(g.run.stepPlan[179]), 20000.0, 1e-9);
  EXPECT_EQ(g.run.leftFrequency, 20.0L);
  EXPECT_EQ(g.run.shownMarker, 8);
  EXPECT_EQ(g.run.currentMarker, 8);
  // Each entry from the previous one, by multiplication in extended precision.
  for (std::size_t i = 1; i < g.run.stepPlan.size(); ++i) {
    // Compared without a tolerance, so the plan has to be built by repeated multiplication.
    // Computing each entry with its own power would round differently.
    ASSERT_EQ(g.run.stepPlan[i], g.run.stepPlan[i - 1] * g.run.stepRatio) << i;
  }
  // Only the sweep type changes, and preparing again must rebuild the plan from it. 179 steps of
  // 111.62 Hz from 20 end at 20000.01.
  g.selection.sweepLinear = 1;
  PrepareSignal(g, nullptr);
  for (std::size_t i = 1; i < g.run.stepPlan.size(); ++i) {
    ASSERT_EQ(g.run.stepPlan[i], g.run.stepPlan[i - 1] + g.run.stepIncrement) << i;
  }
  EXPECT_NEAR(static_cast<double>(g.run.stepPlan[179]), 20000.01, 1e-9);
}

TEST(PrepareSignal, BytesWrittenToTheSinkPerMode) {
  struct Case {
    uint8_t mode;
    std::size_t bytes;
  };
  // The expected sizes are frames x 4. The smooth sweep writes 57319 frames and not the whole
  // buffer, and a looped slow sweep is written once, 180 steps of 44100 bytes. The manual and
  // unswept modes have no end to export and write nothing, like the unassigned mode 14.
  for (const Case c :
       {Case{kFastStepped, 229320}, Case{kFastSmooth, 229276}, Case{kWhiteNoise, 229320},
        Case{kPinkNoise, 229320}, Case{kImpulse, 229320}, Case{kSlow, 180u * 44100},
        Case{kSlowLoop, 180u * 44100}, Case{kManual, 0}, Case{kNoSweep, 0},
        Case{kSmpte, 44100u * 4}, Case{kDin, 44100u * 4}, Case{kCcif, 44100u * 4},
        Case{kMultitone, 65536u * 4}, Case{kToneBursts, 316948u * 4}, Case{14, 0}}) {
    Generator g;
    SetUpGenerator(g, c.mode, 20, 20000, 0);
    CollectingSink sink;
    PrepareSignal(g, &sink);
    EXPECT_EQ(sink.bytes(), c.bytes) << int{c.mode};
    EXPECT_TRUE(g.run.stepPlan.empty()) << int{c.mode};  // an export never leaves a plan behind
  }
}

TEST(PrepareSignal, ExportedPlanIsWhatTheStepChainPlays) {
  // The same slow plan once as an export and once as a run of step buffers (no markers, no
  // phase steps): the byte streams are identical, phases running on from the same start.
  for (const uint8_t linear : {uint8_t{0}, uint8_t{1}}) {
    Generator exported;
    SetUpGenerator(exported, kSlow, 30, 12000, linear, 0.3L);
    exported.selection.channelMode = 3;
    exported.selection.stepCount = 40;
    exported.selection.stepMillis = 37;
    exported.run.leftPhase = 0;
    exported.run.rightPhase = kQuarterCycle;
    CollectingSink sink;
    PrepareSignal(exported, &sink);

    Generator played;
    SetUpGenerator(played, kSlow, 30, 12000, linear, 0.3L);
    played.selection.channelMode = 3;
    played.selection.stepCount = 40;
    played.selection.stepMillis = 37;
    played.run.rightPhase = kQuarterCycle;
    PrepareSignal(played, nullptr);
    RecordingSubmitter submitter;
    // There are more refills than steps on purpose: the last ten must submit nothing, which the
    // count of 40 below confirms.
    for (int i = 0; i < 50; ++i) {
      RefillStepBuffer(played, i % 2 == 0 ? played.header1 : played.header2, submitter);
    }
    EXPECT_EQ(submitter.buffers.size(), 40u);
    EXPECT_EQ(sink.samples, submitter.Concatenated()) << int{linear};
    // Equal end phases also catch a difference after the last sample, which the streams themselves
    // would not show.
    EXPECT_EQ(exported.run.leftPhase, played.run.leftPhase);
    EXPECT_EQ(exported.run.rightPhase, played.run.rightPhase);
  }
}

TEST(PrepareSignal, FailingSinkStopsThePlanExport) {
  Generator g;
  SetUpGenerator(g, kSlow, 20, 20000, 0);
  CollectingSink sink;
  sink.failAfterWrites = 3;
  PrepareSignal(g, &sink);
  // Three writes are accepted and the fourth is refused. The export must stop there, so the
  // refused attempt is counted but adds no bytes, and the plan is still cleared.
  EXPECT_EQ(sink.writes, 4);
  EXPECT_EQ(sink.bytes(), 3u * 44100);
  EXPECT_TRUE(g.run.stepPlan.empty());
}

// A start refuses such frequencies, but preparing a signal must cope with them by itself, as the
// set-up here goes around that check. Every mode, pair and sweep type gets its own generator, so
// no state carries over.
TEST(PrepareSignal, FrequenciesBelowOneHertzGiveNoNanInfOrHang) {
  for (const uint8_t mode : {kFastStepped, kFastSmooth, kSlow, kManual, kNoSweep}) {
    for (const auto& [f1, f2] :
         {std::pair{0, 0}, std::pair{-50, 1000}, std::pair{1000, -7}, std::pair{0, 20000}}) {
      for (const uint8_t linear : {uint8_t{0}, uint8_t{1}}) {
        Generator g;
        SetUpGenerator(g, mode, f1, f2, linear);
        g.selection.declick = true;
        g.selection.trigger = true;
        PrepareSignal(g, nullptr);
        EXPECT_TRUE(std::isfinite(g.run.stepRatio)) << f1 << " " << f2;
        // The inverse ratio may be left non-finite in the looped modes only; the ratio and the
        // increment must be finite in every mode tried.
        EXPECT_TRUE(std::isfinite(g.run.inverseStepRatio) || IsLoopedMode(mode));
        EXPECT_TRUE(std::isfinite(g.run.stepIncrement));
        EXPECT_TRUE(std::isfinite(g.run.leftFrequency));
        for (const long double hz : g.run.stepPlan) ASSERT_TRUE(std::isfinite(hz));
        EXPECT_GE(g.run.currentMarker, 0);
      }
    }
  }
}

}  // namespace
}  // namespace tessimar
