// SPDX-License-Identifier: GPL-3.0-or-later
// Every format through the one renderer: the sample grid of each encoding and its dither, the
// precise oscillator against direct formulas, the table oscillator at the encoding's resolution,
// lengths at every rate, a played signal against its own pass, marker gaps, phase steps and the
// manual bars' fractions of a hertz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/ManualFrequency.h"
#include "synth/Oscillator.h"
#include "synth/PreciseOscillator.h"
#include "synth/SampleRounder.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar {
namespace {

using testing::PassFrames;
using testing::RenderedSignal;

int32_t Int24(const unsigned char* p) {
  const int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return v >= (1 << 23) ? v - (1 << 24) : v;
}

TEST(SampleGrid, ScalesRoundsAndLimitsEachEncoding) {
  // Values in full-scale units, as the renderers' formulas give them before the grid's scale.
  const std::vector<long double> values = {0.0L,   1.0L, -1.0L, 0.5L,
                                           -0.25L, 2.0L, -2.0L, 1.0L / 32767.0L};
  const int16_t want16[] = {0, 32767, -32767, 16384, -8192, 32767, -32768, 1};
  const int32_t want24[] = {0, 8388607, -8388607, 4194304, -2097152, 8388607, -8388608, 256};
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(Quantise<int16_t>(values[i] * 32767.0L), want16[i]) << i;
    EXPECT_EQ(Quantise<int32_t>(values[i] * 8388607.0L), want24[i]) << i;
    EXPECT_EQ(Quantise<float>(values[i]), static_cast<float>(values[i])) << i;  // not limited
    EXPECT_EQ(QuantiseDouble<int16_t>(static_cast<double>(values[i]) * 32767.0), want16[i]) << i;
  }
  // Halves go to the even neighbour, in both precisions; not a number is silence.
  for (const auto& [v, want] : {std::pair{2.5L, 2}, std::pair{3.5L, 4}, std::pair{-2.5L, -2},
                                std::pair{32766.5L, 32766}, std::pair{-32767.5L, -32768}}) {
    EXPECT_EQ(Quantise<int16_t>(v), want) << static_cast<double>(v);
    EXPECT_EQ(QuantiseDouble<int16_t>(static_cast<double>(v)), want) << static_cast<double>(v);
  }
  EXPECT_EQ(Quantise<int16_t>(std::nanl("")), 0);
  EXPECT_EQ(Weighted<int16_t>(1001, 0.5), 500);  // 500.5 to even
}

TEST(SampleRounder, TpdfDitherSpreadsOneLsbTriangularlyOnEachChannel) {
  const SignalFormat f{44100, SampleEncoding::kS16, OscillatorKind::kPrecise, DitherKind::kTpdf};
  SampleRounder<int16_t> left(f, kLeftDitherSeed);
  SampleRounder<int16_t> right(f, kRightDitherSeed);
  int counts[3] = {0, 0, 0};
  int same = 0;
  for (int i = 0; i < 200000; ++i) {
    const int16_t v = left(0.0);
    const int16_t w = right(0.0);
    ASSERT_TRUE(v >= -1 && v <= 1) << v;
    ++counts[v + 1];
    same += v == w ? 1 : 0;
  }
  // A triangle of +-1 LSB rounds to 0 three times in four, to +-1 once in eight each; the two
  // channels' dither is not the same noise (as alike as two independent draws: 19 in 32).
  EXPECT_NEAR(counts[1] / 200000.0, 0.75, 0.01);
  EXPECT_NEAR(counts[0] / 200000.0, 0.125, 0.01);
  EXPECT_NEAR(counts[2] / 200000.0, 0.125, 0.01);
  EXPECT_NEAR(same / 200000.0, 19.0 / 32.0, 0.01);
  // Without dither (or above 16 bits, where it does not apply) zero stays zero.
  for (const SignalFormat plain :
       {SignalFormat{44100, SampleEncoding::kS16, OscillatorKind::kPrecise},
        SignalFormat{44100, SampleEncoding::kS24, OscillatorKind::kPrecise, DitherKind::kTpdf}}) {
    SampleRounder<int16_t> r16(plain, kLeftDitherSeed);
    SampleRounder<int32_t> r24(plain, kLeftDitherSeed);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(r16(0.0), 0);
      ASSERT_EQ(r24(0.0), 0);
    }
  }
}

TEST(PreciseOscillator, IncrementsAndSineAreExact) {
  EXPECT_EQ(PrecisePhaseIncrement(12000.0L, 48000), uint64_t{1} << 62);
  EXPECT_EQ(PrecisePhaseIncrement(48000.0L, 96000), uint64_t{1} << 63);
  EXPECT_EQ(PrecisePhaseIncrement(-12000.0L, 48000), uint64_t{3} << 62);
  EXPECT_EQ(PrecisePhaseIncrement(0.0L, 44100), 0u);
  // 1000.25 Hz at 96 kHz: within half a unit of the exact increment (2^64 units a cycle).
  const long double exact = 1000.25L / 96000.0L * 18446744073709551616.0L;
  EXPECT_LE(std::fabs(static_cast<long double>(PrecisePhaseIncrement(1000.25L, 96000)) - exact),
            0.5L);
  EXPECT_EQ(PreciseSine(0), 0.0);
  EXPECT_EQ(PreciseSine(uint64_t{1} << 62), 1.0);
  EXPECT_EQ(PreciseSine(uint64_t{3} << 62), -1.0);
  EXPECT_EQ(PrecisePhaseOf(kQuarterCycle), uint64_t{1} << 62);
  for (uint64_t k = 1; k < 64; ++k) {
    const uint64_t phase = k * 0x0400'0000'0000'0000u + 12345;
    EXPECT_NEAR(
        PreciseSine(phase),
        std::sin(2.0 * std::numbers::pi * static_cast<double>(phase) / 18446744073709551616.0),
        1e-15);
  }
}

TEST(PreciseOscillator, BandLimitedWavesHoldTheirPartialsAndPeakAtOne) {
  struct Case {
    Waveform waveform;
    double hz;
    int32_t partials;
  };
  for (const Case c : {Case{Waveform::kSquare, 1000.0, 22}, Case{Waveform::kSquare, 20.0, 1102},
                       Case{Waveform::kTriangle, 440.0, 50}, Case{Waveform::kSawtooth, 997.5, 22},
                       Case{Waveform::kSquare, 25000.0, 0}}) {
    BandLimitedWave wave;
    wave.Prepare(c.waveform, c.hz);
    EXPECT_EQ(wave.partials(), c.partials) << static_cast<int>(c.waveform) << " " << c.hz;
    // The value against the sum written out, and the peak over a cycle.
    double peak = 0.0;
    double scale = 0.0;
    for (int32_t i = 0; i < 8192; ++i) {
      const uint64_t phase = static_cast<uint64_t>(i) << 51;
      const double theta = 2.0 * std::numbers::pi * i / 8192.0;
      double sum = 0.0;
      for (int32_t n = 1; n <= c.partials; ++n) {
        sum += WavePartialAmplitude(c.waveform, n) * std::sin(n * theta);
      }
      const double v = wave.Value(phase);
      if (scale == 0.0 && std::fabs(sum) > 0.1) scale = v / sum;
      if (scale != 0.0) {
        ASSERT_NEAR(v, scale * sum, 1e-9) << i;
      }
      peak = std::max(peak, std::fabs(v));
    }
    // The crest lies in a lobe pi / (H + 1) wide, narrower than the grid above at low
    // frequencies: a fine scan of the first lobes after 0 and before the half cycle.
    for (int32_t i = 0; c.partials > 0 && i <= 4000; ++i) {
      const double t = 3.0 * std::numbers::pi / (c.partials + 1) * i / 4000.0;
      for (const double theta : {t, std::numbers::pi - t}) {
        const auto phase =
            static_cast<uint64_t>(theta / (2.0 * std::numbers::pi) * 18446744073709551616.0);
        peak = std::max(peak, std::fabs(wave.Value(phase)));
      }
    }
    if (c.partials > 0) {
      EXPECT_NEAR(peak, 1.0, 2e-3) << static_cast<int>(c.waveform) << " " << c.hz;
    } else {
      EXPECT_EQ(peak, 0.0);
    }
  }
}

// A generator after a start as the command line makes it, at the format given.
void StartAt(Generator& g, SpeedMode speed, const SignalFormat& format, int32_t f1, int32_t f2) {
  g.selection.speedMode = speed;
  g.selection.format = format;
  g.selection.f1 = f1;
  g.selection.f2 = f2;
  g.selection.leftGain = LevelToGain(3);
  g.selection.rightGain = LevelToGain(3);
  g.selection.stepCount = 12;
  g.selection.stepMillis = 100;
  g.selection.declick = false;
  g.leftTableValid = g.rightTableValid = false;
  g.run.nudgeDirection = 2;  // nothing pending, as choosing a speed leaves it
  SetStartPhases(g);
}

SourceOptions Played() {
  SourceOptions o;
  o.pauseInStream = true;
  return o;
}

// The left channel's samples of a render as full-scale values.
std::vector<double> LeftValues(const SignalFormat& f, const std::vector<unsigned char>& bytes) {
  const std::size_t width = BytesPerSample(f.encoding);
  std::vector<double> left;
  for (std::size_t i = 0; i + 2 * width <= bytes.size(); i += 2 * width) {
    const unsigned char* p = &bytes[i];
    if (f.encoding == SampleEncoding::kS16) {
      left.push_back(static_cast<int16_t>(p[0] | (p[1] << 8)) / 32767.0);
    } else if (f.encoding == SampleEncoding::kS24) {
      left.push_back(Int24(p) / 8388607.0);
    } else {
      float v = 0.0f;
      std::memcpy(&v, p, 4);
      left.push_back(v);
    }
  }
  return left;
}

// The table oscillator outside 16 bits reads tables made at the encoding's resolution: a steady
// tone's samples are the table formula on the 24-bit grid or in float, so that a level far below
// the 16-bit grid is still there, at its level, where a table of 16-bit values would be silence.
TEST(SignalFormats, TableOscillatorTakesTheEncodingsResolution) {
  for (const int32_t tenths : {200, 960, 1000, 1200}) {
    const long double gain = LevelTenthsToGain(tenths);
    for (const SampleEncoding encoding : {SampleEncoding::kS24, SampleEncoding::kF32}) {
      Generator g;
      StartAt(g, kNoSweep, {48000, encoding}, 1000, 1000);
      g.selection.leftGain = g.selection.rightGain = gain;
      const RenderedSignal r = testing::RenderSignal(g, Played(), 4800);
      ASSERT_EQ(r.frames(), 4800);
      const std::vector<double> left = LeftValues(g.selection.format, r.bytes);
      const uint32_t inc = PhaseIncrement(1000.0L, 48000);
      double worst = 0.0;
      for (std::size_t n = 0; n < left.size(); ++n) {
        const uint32_t phase = static_cast<uint32_t>((uint64_t{inc} * n) & kPhaseMask);
        const long double angle = 2.0L * std::numbers::pi_v<long double> * (phase >> 15) / 32768.0L;
        const long double exact = gain * std::sin(angle);
        const long double want = encoding == SampleEncoding::kS24
                                     ? std::nearbyint(exact * 8388607.0L) / 8388607.0L
                                     : static_cast<long double>(static_cast<float>(exact));
        worst = std::max(worst, std::fabs(left[n] - static_cast<double>(want)));
      }
      EXPECT_LT(worst, 1e-9) << tenths << " tenths, " << EncodingName(encoding);
      const double peak = *std::max_element(left.begin(), left.end());
      EXPECT_GT(peak, 0.0) << tenths;  // never the silence of a 16-bit table below -96 dB
    }
  }
}

TEST(SignalFormats, LengthsKeepTheirSecondsAtEveryRate) {
  for (const int32_t rate : kSampleRates) {
    Selection s;
    s.format = {rate, SampleEncoding::kS24, OscillatorKind::kPrecise};
    s.stepCount = 10;
    s.stepMillis = 500;
    const int64_t block = FramesAtRate(rate, 1.3L);
    s.speedMode = kFastSmooth;
    // 1333 steps of 43 frames at 44.1 kHz; each keeps its length at the rate, to whole frames,
    // so the sweep is within half a frame a step of its 44.1 kHz duration.
    const int64_t smooth = PassFrames(s);
    EXPECT_EQ(smooth, std::llround(43.0 * rate / 44100.0) * 1333) << rate;
    EXPECT_LE(std::abs(smooth * 44100 - int64_t{57319} * rate), 1333 * 44100 / 2) << rate;
    s.speedMode = kFastStepped;
    EXPECT_EQ(PassFrames(s), block / 26 * 26) << rate;
    s.speedMode = kWhiteNoise;
    EXPECT_EQ(PassFrames(s), block) << rate;
    s.speedMode = kSmpte;
    EXPECT_EQ(PassFrames(s), rate) << rate;
    s.speedMode = kSlow;
    EXPECT_EQ(PassFrames(s), 5 * rate) << rate;
    s.speedMode = kNoSweep;
    EXPECT_EQ(PassFrames(s), 0) << rate;

    // What playing puts out: "Slow" ends with its plan, "Slow - loop" and the others do not.
    Generator g;
    g.selection = s;
    for (const SpeedMode speed : {kSlow, kSlowLoop, kNoSweep, kFastSmooth}) {
      g.selection.speedMode = speed;
      const SignalSource source(g, nullptr, Played());
      EXPECT_EQ(source.endFrame(), speed == kSlow ? 5 * rate : -1) << rate;
    }
  }
}

// Played, a looped block repeats whole and the slow loop waits one second between passes.
TEST(SignalFormats, PlayedIsThePassRepeated) {
  const SignalFormat f{48000, SampleEncoding::kF32, OscillatorKind::kPrecise};
  for (const SpeedMode speed : {kFastSmooth, kSlowLoop}) {
    Generator g;
    StartAt(g, speed, f, 100, 1000);
    const RenderedSignal pass = testing::RenderPass(g);
    const int64_t passFrames = PassFrames(g.selection);
    ASSERT_EQ(pass.frames(), passFrames);
    const int64_t pause = speed == kSlowLoop ? 48000 : 0;
    StartAt(g, speed, f, 100, 1000);
    const RenderedSignal played =
        testing::RenderSignal(g, Played(), 2 * passFrames + pause + 1000, nullptr, 4096);
    ASSERT_EQ(played.bytes.size(), static_cast<std::size_t>((2 * passFrames + pause + 1000) * 8));
    const std::size_t passBytes = pass.bytes.size();
    EXPECT_TRUE(std::equal(pass.bytes.begin(), pass.bytes.end(), played.bytes.begin()));
    const auto second = played.bytes.begin() + static_cast<std::ptrdiff_t>(passBytes + pause * 8);
    EXPECT_TRUE(std::equal(pass.bytes.begin(), pass.bytes.end(), second))
        << static_cast<int>(speed);
    EXPECT_TRUE(std::all_of(played.bytes.begin() + static_cast<std::ptrdiff_t>(passBytes), second,
                            [](unsigned char b) { return b == 0; }));
  }
}

// With markers, a step whose frequency enters a new half-octave band is silent, and only those.
TEST(SignalFormats, MarkerGapsReplaceTheStepsThatEnterANewBand) {
  Generator g;
  StartAt(g, kSlow, {48000, SampleEncoding::kS16, OscillatorKind::kPrecise}, 100, 1000);
  g.selection.markersEnabled = true;
  const int64_t stepFrames = 100 * 48000 / 1000;
  const RenderedSignal out = testing::RenderSignal(g, Played(), 20 * stepFrames);
  ASSERT_EQ(out.bytes.size(), static_cast<std::size_t>(12 * stepFrames * 4));
  long double hz = 100.0L;
  const long double ratio = std::exp(std::log(10.0L) / 11.0L);
  int32_t shown = MarkerIndex(hz);
  int gaps = 0;
  for (int32_t step = 0; step < 12; ++step, hz *= ratio) {
    const auto begin = out.bytes.begin() + static_cast<std::ptrdiff_t>(step * stepFrames * 4);
    const bool silent = std::all_of(begin, begin + static_cast<std::ptrdiff_t>(stepFrames * 4),
                                    [](unsigned char b) { return b == 0; });
    const bool gap = MarkerIndex(hz) != shown;
    shown = MarkerIndex(hz);
    gaps += gap ? 1 : 0;
    EXPECT_EQ(silent, gap) << "step " << step << " at " << static_cast<double>(hz) << " Hz";
  }
  EXPECT_EQ(gaps, 6);  // 100 Hz .. 1 kHz crosses six half-octave band edges
  EXPECT_EQ(out.EventsOf(SignalEvent::Kind::kMarkerGap).size(), 6u);
}

// A precise steady tone is round(8388607 x gain x sin(2 pi f n / rate)) to the LSB, with the
// fraction of a hertz, and the right channel a quarter cycle ahead in "90 degrees".
TEST(SignalFormats, PreciseSteadyToneAgainstTheFormula) {
  Generator g;
  g.selection.channelMode = ChannelMode::k90;
  StartAt(g, kNoSweep, {96000, SampleEncoding::kS24, OscillatorKind::kPrecise}, 997, 997);
  g.selection.f1Millis = 500;
  g.selection.leftGain = LevelTenthsToGain(205);
  g.selection.rightGain = LevelTenthsToGain(205);
  const RenderedSignal out = testing::RenderSignal(g, Played(), 96000, nullptr, 1000);
  ASSERT_EQ(out.bytes.size(), 96000u * 6);
  const double gain = std::pow(10.0, -20.5 / 20.0);
  int32_t worst = 0;
  for (int64_t n = 0; n < 96000; ++n) {
    const long double cycles = 997.5L * static_cast<long double>(n) / 96000.0L;
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(cycles - std::floor(cycles));
    const auto left = static_cast<int32_t>(std::nearbyint(8388607.0 * gain * std::sin(angle)));
    const auto right = static_cast<int32_t>(std::nearbyint(8388607.0 * gain * std::cos(angle)));
    worst = std::max({worst, std::abs(Int24(&out.bytes[static_cast<std::size_t>(6 * n)]) - left),
                      std::abs(Int24(&out.bytes[static_cast<std::size_t>(6 * n + 3)]) - right)});
  }
  EXPECT_LE(worst, 1);
}

// Phase in degrees of a sine of hz over frames [begin, begin + length), by least squares on
// sin and cos of 2 pi hz n / rate (n counted from the render's first frame).
double FittedPhase(const std::vector<double>& x, int64_t begin, int64_t length, long double hz,
                   int32_t rate) {
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (int64_t n = begin; n < begin + length; ++n) {
    const long double cycles = hz * static_cast<long double>(n) / rate;
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(cycles - std::floor(cycles));
    const double sn = std::sin(angle);
    const double cs = std::cos(angle);
    ss += sn * sn;
    sc += sn * cs;
    cc += cs * cs;
    xs += x[static_cast<std::size_t>(n)] * sn;
    xc += x[static_cast<std::size_t>(n)] * cs;
  }
  const double det = ss * cc - sc * sc;
  const double p = (xs * cc - xc * sc) / det;  // x = p sin + q cos = A sin(angle + phase)
  const double q = (xc * ss - xs * sc) / det;
  return std::atan2(q, p) * 180.0 / std::numbers::pi;
}

double Wrapped(double degrees) { return std::remainder(degrees, 360.0); }

// The source's phase steps in every oscillator and encoding: each where its event says, at the
// start of a tone step, and there the phase against the same render without stepping moves by
// the step (k steps since the last restart of "Slow - loop", whose plan begins again from the
// start phases), found by fitting the samples just before and just after.
TEST(SignalFormats, PhaseStepsMoveThePhaseByTheirDegrees) {
  const struct {
    SignalFormat format;
    SpeedMode speed;
    int32_t f1, f2;
    bool markers;
    int32_t degrees;
    double tolerance;  // degrees: 30-bit phase units of the table, 16-bit rounding
  } cases[] = {
      {{96000, SampleEncoding::kS24, OscillatorKind::kPrecise},
       kNoSweep,
       997,
       997,
       false,
       90,
       1e-4},
      {{192000, SampleEncoding::kF32, OscillatorKind::kPrecise},
       kNoSweep,
       1000,
       1000,
       false,
       180,
       1e-4},
      {{48000, SampleEncoding::kS16, OscillatorKind::kTable},
       kNoSweep,
       1000,
       1000,
       false,
       45,
       0.02},
      {{96000, SampleEncoding::kS24, OscillatorKind::kPrecise},
       kSlowLoop,
       200,
       2000,
       true,
       30,
       1e-4},
      {{88200, SampleEncoding::kS24, OscillatorKind::kTable}, kSlow, 300, 3000, false, 6, 1e-3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << FormatCaption(c.format) << " speed " << static_cast<int>(c.speed));
    const int32_t rate = c.format.sampleRate;
    const int64_t frames = int64_t{18} * rate;  // ticks at 5, 10 and 15 s of steps
    // Steps of 0.7 s: "Slow - loop" 12 of them, then a second's pause; "Slow" 30 (21 s).
    const int32_t steps = c.speed == kSlow ? 30 : 12;
    Generator stepped;
    StartAt(stepped, c.speed, c.format, c.f1, c.f2);
    stepped.selection.stepMillis = 700;
    stepped.selection.stepCount = steps;
    stepped.selection.markersEnabled = c.markers;
    SourceOptions clock = Played();
    clock.phaseStepping = {.enabled = true, .degrees = c.degrees, .periodSeconds = 5};
    const RenderedSignal a = testing::RenderSignal(stepped, clock, frames);
    Generator plain;
    StartAt(plain, c.speed, c.format, c.f1, c.f2);
    plain.selection.stepMillis = 700;
    plain.selection.stepCount = steps;
    plain.selection.markersEnabled = c.markers;
    const RenderedSignal b = testing::RenderSignal(plain, Played(), frames);
    const std::vector<double> x = LeftValues(c.format, a.bytes);
    const std::vector<double> y = LeftValues(c.format, b.bytes);
    ASSERT_EQ(x.size(), y.size());

    const auto phaseSteps = a.EventsOf(SignalEvent::Kind::kPhaseStep);
    ASSERT_EQ(phaseSteps.size(), 3u);
    for (const SignalEvent& p : phaseSteps) {
      EXPECT_EQ(p.degrees, c.degrees);
      // At a tone step's start, never a marker gap's or a pause's.
      bool atStep = false;
      long double hz = c.f1;
      int64_t restartedAt = 0;
      for (const SignalEvent& e : a.events) {
        if (e.frame > p.frame) break;
        if (e.kind == SignalEvent::Kind::kRestart) restartedAt = e.frame;
        if (e.kind == SignalEvent::Kind::kStep || e.kind == SignalEvent::Kind::kTone) {
          hz = e.hz;
          atStep = e.frame == p.frame;
        }
      }
      // The steps made before it since the plan last began.
      int since = 0;
      for (const SignalEvent& q : phaseSteps) since += q.frame >= restartedAt && q.frame < p.frame;
      EXPECT_TRUE(atStep) << "frame " << p.frame;
      const int64_t window = rate / 50;  // 20 ms each side
      // Before it, the step before plays another frequency in a sweep: looked at in a steady
      // tone, and where nothing has stepped yet in the pass.
      if (!IsSlowMode(c.speed) || since == 0) {
        const double before = Wrapped(FittedPhase(x, p.frame - window, window, hz, rate) -
                                      FittedPhase(y, p.frame - window, window, hz, rate));
        EXPECT_NEAR(Wrapped(before - since * c.degrees), 0.0, c.tolerance) << "frame " << p.frame;
      }
      const double after = Wrapped(FittedPhase(x, p.frame, window, hz, rate) -
                                   FittedPhase(y, p.frame, window, hz, rate));
      EXPECT_NEAR(Wrapped(after - (since + 1) * c.degrees), 0.0, c.tolerance)
          << "frame " << p.frame;
    }
  }
}

// "Manual" keeps the thousandths of f1 and f2: each bar puts its channel at the bar frequency
// between f1 + f1Millis / 1000 and f2 + f2Millis / 1000, to the LSB of the formula; with whole
// ends the fine bar frequency is the whole-hertz one exactly.
TEST(SignalFormats, ManualBarsKeepTheFractionOfTheirEnds) {
  for (const bool linear : {false, true}) {
    Generator g;
    g.selection.channelMode = ChannelMode::kIndependent;
    g.selection.lockFrequencies = false;
    g.selection.sweepLinear = linear;
    StartAt(g, kManual, {96000, SampleEncoding::kS24, OscillatorKind::kPrecise}, 1000, 2000);
    g.selection.f1Millis = 250;
    g.selection.f2Millis = 500;
    ManualBars bars;
    bars.SetUp(12);
    bars.left.position = 5;
    const RenderedSignal out = testing::RenderSignal(g, Played(), 48000, &bars);
    const long double want[2] = {FineBarFrequency(1, 12, 5, 1000.25L, 2000.5L, linear), 1000.25L};
    EXPECT_NE(want[0], FineBarFrequency(1, 12, 5, 1000.0L, 2000.0L, linear));
    const double gain = std::pow(10.0, -3.0 / 20.0);
    int32_t worst = 0;
    for (int64_t n = 0; n < 48000; ++n) {
      for (int ch = 0; ch < 2; ++ch) {
        const long double cycles = want[ch] * static_cast<long double>(n) / 96000.0L;
        const double angle =
            2.0 * std::numbers::pi * static_cast<double>(cycles - std::floor(cycles));
        const auto v = static_cast<int32_t>(std::nearbyint(8388607.0 * gain * std::sin(angle)));
        worst = std::max(worst,
                         std::abs(Int24(&out.bytes[static_cast<std::size_t>(6 * n + 3 * ch)]) - v));
      }
    }
    EXPECT_LE(worst, 1) << "linear " << linear;
    for (const int32_t position : {1, 5, 11, 12}) {
      EXPECT_EQ(FineBarFrequency(1, 12, position, 20.0L, 20000.0L, linear),
                BarFrequency(1, 12, position, 20, 20000, linear));
    }
  }
}

}  // namespace
}  // namespace tessimar
