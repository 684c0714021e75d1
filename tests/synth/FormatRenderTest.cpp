// The format path: the encoder's bytes, the precise oscillator against direct formulas, and the
// rendered signal against the original path where both make the same samples (the table
// oscillator at 44100 Hz), against its own pass when played, and in its lengths at other rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/FineValue.h"
#include "synth/FormatRender.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/ManualFrequency.h"
#include "synth/Oscillator.h"
#include "synth/PreciseOscillator.h"
#include "synth/SampleEncoder.h"
#include "synth/SampleSink.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Keeps the encoded bytes it is given.
class EncodedSink final : public SampleSink {
 public:
  bool WriteSamples(const int16_t*, std::size_t) override { return false; }
  bool WriteEncoded(const unsigned char* bytes, std::size_t count) override {
    data.insert(data.end(), bytes, bytes + count);
    return true;
  }
  std::vector<unsigned char> data;
};

std::vector<unsigned char> Encoded(const SignalFormat& f, std::vector<double> values) {
  SampleEncoder encoder(f);
  std::vector<unsigned char> out(values.size() *
                                 static_cast<std::size_t>(encoder.bytesPerSample()));
  encoder.Encode(values.data(), values.size(), out.data());
  return out;
}

int32_t Int24(const unsigned char* p) {
  const int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return v >= (1 << 23) ? v - (1 << 24) : v;
}

TEST(SampleEncoder, ScalesRoundsAndLimitsEachEncoding) {
  const std::vector<double> values = {0.0, 1.0, -1.0, 0.5, -0.25, 2.0, -2.0, 1.0 / 32767.0};
  const std::vector<unsigned char> s16 = Encoded({44100, SampleEncoding::kS16}, values);
  const int16_t want16[] = {0, 32767, -32767, 16384, -8192, 32767, -32768, 1};
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(static_cast<int16_t>(s16[2 * i] | (s16[2 * i + 1] << 8)), want16[i]) << i;
  }
  const std::vector<unsigned char> s24 = Encoded({48000, SampleEncoding::kS24}, values);
  const int32_t want24[] = {0, 8388607, -8388607, 4194304, -2097152, 8388607, -8388608, 256};
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(Int24(&s24[3 * i]), want24[i]) << i;
  const std::vector<unsigned char> f32 = Encoded({96000, SampleEncoding::kF32}, values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    float f = 0.0f;
    std::memcpy(&f, &f32[4 * i], 4);  // the test runs little-endian, as the file is
    EXPECT_EQ(f, static_cast<float>(values[i])) << i;
  }
}

TEST(SampleEncoder, TpdfDitherSpreadsOneLsbTriangularly) {
  const SignalFormat f{44100, SampleEncoding::kS16, OscillatorKind::kPrecise, DitherKind::kTpdf};
  const std::vector<unsigned char> out = Encoded(f, std::vector<double>(200000, 0.0));
  int counts[3] = {0, 0, 0};
  for (std::size_t i = 0; i < out.size(); i += 2) {
    const auto v = static_cast<int16_t>(out[i] | (out[i + 1] << 8));
    ASSERT_TRUE(v >= -1 && v <= 1) << v;
    ++counts[v + 1];
  }
  // A triangle of +-1 LSB rounds to 0 three times in four, to +-1 once in eight each.
  EXPECT_NEAR(counts[1] / 200000.0, 0.75, 0.01);
  EXPECT_NEAR(counts[0] / 200000.0, 0.125, 0.01);
  EXPECT_NEAR(counts[2] / 200000.0, 0.125, 0.01);
  // Without dither (or above 16 bits, where it does not apply) zero stays zero.
  for (const SignalFormat plain :
       {SignalFormat{44100, SampleEncoding::kS16, OscillatorKind::kPrecise},
        SignalFormat{44100, SampleEncoding::kS24, OscillatorKind::kPrecise, DitherKind::kTpdf}}) {
    for (const unsigned char b : Encoded(plain, std::vector<double>(1000, 0.0))) ASSERT_EQ(b, 0);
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
    EXPECT_NEAR(PreciseSine(phase),
                std::sin(2.0 * kPi * static_cast<double>(phase) / 18446744073709551616.0), 1e-15);
  }
}

TEST(PreciseOscillator, BandLimitedWavesHoldTheirPartialsAndPeakAtOne) {
  struct Case {
    int32_t waveform;
    double hz;
    int32_t partials;
  };
  for (const Case c : {Case{kSquareItem, 1000.0, 22}, Case{kSquareItem, 20.0, 1102},
                       Case{kTriangleItem, 440.0, 50}, Case{kSawtoothItem, 997.5, 22},
                       Case{kSquareItem, 25000.0, 0}}) {
    BandLimitedWave wave;
    wave.Prepare(c.waveform, c.hz);
    EXPECT_EQ(wave.partials(), c.partials) << c.waveform << " " << c.hz;
    // The value against the sum written out, and the peak over a cycle.
    double peak = 0.0;
    double scale = 0.0;
    for (int32_t i = 0; i < 8192; ++i) {
      const uint64_t phase = static_cast<uint64_t>(i) << 51;
      const double theta = 2.0 * kPi * i / 8192.0;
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
      const double t = 3.0 * kPi / (c.partials + 1) * i / 4000.0;
      for (const double theta : {t, kPi - t}) {
        const auto phase = static_cast<uint64_t>(theta / (2.0 * kPi) * 18446744073709551616.0);
        peak = std::max(peak, std::fabs(wave.Value(phase)));
      }
    }
    if (c.partials > 0) {
      EXPECT_NEAR(peak, 1.0, 2e-3) << c.waveform << " " << c.hz;
    } else {
      EXPECT_EQ(peak, 0.0);
    }
  }
}

// A generator after a start as the command line makes it, at the format given.
void StartAt(Generator& g, uint8_t speed, const SignalFormat& format, int32_t f1, int32_t f2) {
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
  ApplyStartState(g, false, g.selection.channelMode);
}

std::vector<unsigned char> Bytes(const std::vector<int16_t>& values) {
  std::vector<unsigned char> out;
  for (const int16_t v : values) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
  }
  return out;
}

// The table oscillator at 44100 Hz, 16-bit, through the format path, makes the original path's
// samples (without de-click, which the format path applies before rounding). The tones only: the
// impulses are computed in another precision and may round one LSB apart.
TEST(FormatRender, TableOscillatorAtTheDefaultRateMatchesTheOriginalPath) {
  struct Case {
    uint8_t speed;
    int32_t channels;
    int32_t waveform;
  };
  for (const Case c : {Case{kSlow, kChannelsInPhase, 0}, Case{kSlow, kChannels90, kSquareItem},
                       Case{kSlowLoop, kChannels180, 0}, Case{kFastStepped, kChannelsInPhase, 0},
                       Case{kFastSmooth, kChannels180, kSquareItem}}) {
    const SignalFormat table;
    Generator original;
    original.selection.channelMode = static_cast<uint8_t>(c.channels);
    original.selection.waveform = c.waveform;
    StartAt(original, c.speed, table, 300, 3000);
    testing::CollectingSink values;
    PrepareSignal(original, &values);

    Generator format;
    format.selection.channelMode = static_cast<uint8_t>(c.channels);
    format.selection.waveform = c.waveform;
    StartAt(format, c.speed, table, 300, 3000);
    EncodedSink bytes;
    ASSERT_TRUE(RenderFormatPass(format, bytes, nullptr));
    EXPECT_EQ(FormatPassFrames(format.selection) * 4, static_cast<int64_t>(values.bytes()));
    EXPECT_TRUE(bytes.data == Bytes(values.samples))
        << "speed " << int{c.speed} << " channels " << c.channels;
  }
}

TEST(FormatRender, LengthsKeepTheirSecondsAtEveryRate) {
  for (const int32_t rate : kSampleRates) {
    const SignalFormat f{rate, SampleEncoding::kS24, OscillatorKind::kPrecise};
    Selection s;
    s.format = f;
    s.stepCount = 10;
    s.stepMillis = 500;
    const int64_t block = FramesAtRate(rate, 1.3L);
    s.speedMode = kFastSmooth;
    // 1333 steps of 43 frames at 44.1 kHz; each keeps its length at the rate, to whole frames,
    // so the sweep is within half a frame a step of its 44.1 kHz duration.
    const int64_t smooth = FormatPassFrames(s);
    EXPECT_EQ(smooth, std::llround(43.0 * rate / 44100.0) * 1333) << rate;
    EXPECT_LE(std::abs(smooth * 44100 - int64_t{57319} * rate), 1333 * 44100 / 2) << rate;
    s.speedMode = kFastStepped;
    EXPECT_EQ(FormatPassFrames(s), block / 26 * 26) << rate;
    s.speedMode = kWhiteNoise;
    EXPECT_EQ(FormatPassFrames(s), block) << rate;
    s.speedMode = kSlow;
    EXPECT_EQ(FormatPassFrames(s), 5 * rate) << rate;
    EXPECT_EQ(FormatPlayedFrames(s, 7 * rate), 5 * rate) << rate;
    s.speedMode = kSlowLoop;
    EXPECT_EQ(FormatPlayedFrames(s, 7 * rate), 7 * rate) << rate;
    s.speedMode = kNoSweep;
    EXPECT_EQ(FormatPassFrames(s), 0) << rate;
  }
}

// Played, a looped block repeats whole and the slow loop waits one second between passes.
TEST(FormatRender, PlayedIsThePassRepeated) {
  const SignalFormat f{48000, SampleEncoding::kF32, OscillatorKind::kPrecise};
  for (const uint8_t speed : {kFastSmooth, kSlowLoop}) {
    Generator g;
    StartAt(g, speed, f, 100, 1000);
    EncodedSink pass;
    ASSERT_TRUE(RenderFormatPass(g, pass, nullptr));
    EncodedSink played;
    const int64_t passFrames = FormatPassFrames(g.selection);
    const int64_t pause = speed == kSlowLoop ? 48000 : 0;
    ASSERT_TRUE(RenderFormatPlayed(g, played, 2 * passFrames + pause + 1000, nullptr));
    ASSERT_EQ(played.data.size(), static_cast<std::size_t>((2 * passFrames + pause + 1000) * 8));
    const std::size_t passBytes = pass.data.size();
    EXPECT_TRUE(std::equal(pass.data.begin(), pass.data.end(), played.data.begin()));
    const auto second = played.data.begin() + static_cast<std::ptrdiff_t>(passBytes + pause * 8);
    EXPECT_TRUE(std::equal(pass.data.begin(), pass.data.end(), second)) << int{speed};
    EXPECT_TRUE(std::all_of(played.data.begin() + static_cast<std::ptrdiff_t>(passBytes), second,
                            [](unsigned char b) { return b == 0; }));
  }
}

// With markers, a step whose frequency enters a new half-octave band is silent, and only those.
TEST(FormatRender, MarkerGapsReplaceTheStepsThatEnterANewBand) {
  Generator g;
  StartAt(g, kSlow, {48000, SampleEncoding::kS16, OscillatorKind::kPrecise}, 100, 1000);
  g.selection.markersEnabled = true;
  EncodedSink out;
  const int64_t stepFrames = 100 * 48000 / 1000;
  ASSERT_TRUE(RenderFormatPlayed(g, out, 12 * stepFrames, nullptr));
  ASSERT_EQ(out.data.size(), static_cast<std::size_t>(12 * stepFrames * 4));
  long double hz = 100.0L;
  const long double ratio = std::exp(std::log(10.0L) / 11.0L);
  int32_t shown = MarkerIndex(hz);
  int gaps = 0;
  for (int32_t step = 0; step < 12; ++step, hz *= ratio) {
    const auto begin = out.data.begin() + static_cast<std::ptrdiff_t>(step * stepFrames * 4);
    const bool silent = std::all_of(begin, begin + static_cast<std::ptrdiff_t>(stepFrames * 4),
                                    [](unsigned char b) { return b == 0; });
    const bool gap = MarkerIndex(hz) != shown;
    shown = MarkerIndex(hz);
    gaps += gap ? 1 : 0;
    EXPECT_EQ(silent, gap) << "step " << step << " at " << static_cast<double>(hz) << " Hz";
  }
  EXPECT_EQ(gaps, 6);  // 100 Hz .. 1 kHz crosses six half-octave band edges
}

// A precise steady tone is round(8388607 x gain x sin(2 pi f n / rate)) to the LSB, with the
// fraction of a hertz, and the right channel a quarter cycle ahead in "90 degrees".
TEST(FormatRender, PreciseSteadyToneAgainstTheFormula) {
  Generator g;
  g.selection.channelMode = kChannels90;
  StartAt(g, kNoSweep, {96000, SampleEncoding::kS24, OscillatorKind::kPrecise}, 997, 997);
  g.selection.f1Millis = 500;
  g.selection.leftGain = LevelTenthsToGain(205);
  g.selection.rightGain = LevelTenthsToGain(205);
  EncodedSink out;
  ASSERT_TRUE(RenderFormatPlayed(g, out, 96000, nullptr));
  ASSERT_EQ(out.data.size(), 96000u * 6);
  const double gain = std::pow(10.0, -20.5 / 20.0);
  int32_t worst = 0;
  for (int64_t n = 0; n < 96000; ++n) {
    const long double cycles = 997.5L * static_cast<long double>(n) / 96000.0L;
    const double angle = 2.0 * kPi * static_cast<double>(cycles - std::floor(cycles));
    const auto left = static_cast<int32_t>(std::nearbyint(8388607.0 * gain * std::sin(angle)));
    const auto right = static_cast<int32_t>(std::nearbyint(8388607.0 * gain * std::cos(angle)));
    worst = std::max({worst, std::abs(Int24(&out.data[static_cast<std::size_t>(6 * n)]) - left),
                      std::abs(Int24(&out.data[static_cast<std::size_t>(6 * n + 3)]) - right)});
  }
  EXPECT_LE(worst, 1);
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

// Phase in degrees of a sine of hz over frames [begin, begin + length), by least squares on
// sin and cos of 2 pi hz n / rate (n counted from the render's first frame).
double FittedPhase(const std::vector<double>& x, int64_t begin, int64_t length, long double hz,
                   int32_t rate) {
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (int64_t n = begin; n < begin + length; ++n) {
    const long double cycles = hz * static_cast<long double>(n) / rate;
    const double angle = 2.0 * kPi * static_cast<double>(cycles - std::floor(cycles));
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
  return std::atan2(q, p) * 180.0 / kPi;
}

double Wrapped(double degrees) { return std::remainder(degrees, 360.0); }

// Phase steps outside the default format: each is where the events say (at the period's ticks
// in the steady tones, at the next tone step's start in the slow speeds, marker gaps passed
// over), and there the phase against the same render without stepping moves by the step, found
// by fitting the samples before and after.
TEST(FormatRender, PhaseStepsMoveThePhaseByTheirDegrees) {
  const struct {
    SignalFormat format;
    uint8_t speed;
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
    SCOPED_TRACE(::testing::Message() << FormatCaption(c.format) << " speed " << int{c.speed});
    const int32_t rate = c.format.sampleRate;
    const int64_t frames = int64_t{17} * rate;  // ticks at 5, 10 and 15 s
    const FormatPhaseStepping stepping{.enabled = true, .degrees = c.degrees, .periodSeconds = 5};
    std::vector<FormatEvent> events;
    Generator stepped;
    StartAt(stepped, c.speed, c.format, c.f1, c.f2);
    // Steps of 0.7 s: "Slow - loop" 12 of them, then a second's pause; "Slow" 30 (21 s).
    const int32_t steps = c.speed == kSlow ? 30 : 12;
    stepped.selection.stepMillis = 700;
    stepped.selection.stepCount = steps;
    stepped.selection.markersEnabled = c.markers;
    Generator plain;
    StartAt(plain, c.speed, c.format, c.f1, c.f2);
    plain.selection.stepMillis = 700;
    plain.selection.stepCount = steps;
    plain.selection.markersEnabled = c.markers;
    EncodedSink a, b;
    ASSERT_TRUE(RenderFormatPlayed(stepped, a, frames, nullptr, stepping, &events));
    ASSERT_TRUE(RenderFormatPlayed(plain, b, frames, nullptr));
    const std::vector<double> x = LeftValues(c.format, a.data);
    const std::vector<double> y = LeftValues(c.format, b.data);
    ASSERT_EQ(x.size(), y.size());

    // Where each step is due: the first tone step (or frame, for a steady tone) from each tick.
    std::vector<int64_t> want;
    const int64_t stepFrames = int64_t{700} * rate / 1000;
    const int64_t pass = steps * stepFrames;
    for (const int64_t tick : {int64_t{5} * rate, int64_t{10} * rate, int64_t{15} * rate}) {
      if (!IsSlowMode(c.speed)) {
        want.push_back(tick);
        continue;
      }
      for (int64_t at = tick;; ++at) {
        // The step starts of the plan repeated after each second's pause, gaps left out.
        const int64_t cycle = c.speed == kSlowLoop ? pass + rate : pass * 1000;
        const int64_t inPass = at % cycle;
        if (at >= frames) break;
        if (inPass >= pass || inPass % stepFrames != 0) continue;
        const bool gap = std::any_of(events.begin(), events.end(), [&](const FormatEvent& e) {
          return e.kind == FormatEvent::Kind::kMarkerGap && e.frame == at;
        });
        if (gap) continue;
        if (want.empty() || want.back() < at) want.push_back(at);
        break;
      }
    }
    std::vector<int64_t> got;
    long double hzAt = c.f1;
    for (const FormatEvent& e : events) {
      if (e.kind == FormatEvent::Kind::kPhaseStep) {
        EXPECT_EQ(e.degrees, c.degrees);
        got.push_back(e.frame);
      }
    }
    EXPECT_EQ(got, want);

    // The phase against the plain render: 0 before the first step, k x degrees after the k-th.
    int k = 0;
    for (const int64_t at : got) {
      for (const FormatEvent& e : events) {
        if (e.kind == FormatEvent::Kind::kStep && e.frame <= at) hzAt = e.hz;
      }
      if (!IsSlowMode(c.speed)) hzAt = c.f1;
      const int64_t window = rate / 50;  // 20 ms each side, within one step
      const double before = Wrapped(FittedPhase(x, at - window, window, hzAt, rate) -
                                    FittedPhase(y, at - window, window, hzAt, rate));
      ++k;
      const double after =
          Wrapped(FittedPhase(x, at, window, hzAt, rate) - FittedPhase(y, at, window, hzAt, rate));
      if (!IsSlowMode(c.speed) || k == 1) {
        EXPECT_NEAR(Wrapped(before - (k - 1) * c.degrees), 0.0, c.tolerance) << "frame " << at;
      }
      // A slow-loop restart begins from the start phases again: count from the last restart.
      int since = 0;
      for (const int64_t earlier : got) {
        const bool restartBetween =
            std::any_of(events.begin(), events.end(), [&](const FormatEvent& e) {
              return e.kind == FormatEvent::Kind::kRestart && e.frame > earlier && e.frame <= at;
            });
        if (earlier <= at && !restartBetween) ++since;
      }
      EXPECT_NEAR(Wrapped(after - since * c.degrees), 0.0, c.tolerance) << "frame " << at;
    }
  }
}

// "Manual" keeps the thousandths of f1 and f2: each bar puts its channel at the bar frequency
// between f1 + f1Millis / 1000 and f2 + f2Millis / 1000, to the LSB of the formula; with whole
// ends the fine bar frequency is the whole-hertz one exactly.
TEST(FormatRender, ManualBarsKeepTheFractionOfTheirEnds) {
  for (const uint8_t linear : {uint8_t{0}, uint8_t{1}}) {
    Generator g;
    g.selection.channelMode = kChannelsIndependent;
    g.selection.lockFrequencies = false;
    g.selection.sweepLinear = linear;
    StartAt(g, kManual, {96000, SampleEncoding::kS24, OscillatorKind::kPrecise}, 1000, 2000);
    g.selection.f1Millis = 250;
    g.selection.f2Millis = 500;
    ManualBars bars;
    bars.SetUp(12);
    bars.left.position = 5;
    EncodedSink out;
    ASSERT_TRUE(RenderFormatPlayed(g, out, 48000, &bars));
    const long double want[2] = {FineBarFrequency(1, 12, 5, 1000.25L, 2000.5L, linear), 1000.25L};
    EXPECT_NE(want[0], FineBarFrequency(1, 12, 5, 1000.0L, 2000.0L, linear));
    const double gain = std::pow(10.0, -3.0 / 20.0);
    int32_t worst = 0;
    for (int64_t n = 0; n < 48000; ++n) {
      for (int ch = 0; ch < 2; ++ch) {
        const long double cycles = want[ch] * static_cast<long double>(n) / 96000.0L;
        const double angle = 2.0 * kPi * static_cast<double>(cycles - std::floor(cycles));
        const auto v = static_cast<int32_t>(std::nearbyint(8388607.0 * gain * std::sin(angle)));
        worst = std::max(worst,
                         std::abs(Int24(&out.data[static_cast<std::size_t>(6 * n + 3 * ch)]) - v));
      }
    }
    EXPECT_LE(worst, 1) << "linear " << int{linear};
    for (const int32_t position : {1, 5, 11, 12}) {
      EXPECT_EQ(FineBarFrequency(1, 12, position, 20.0L, 20000.0L, linear),
                BarFrequency(1, 12, position, 20, 20000, linear));
    }
  }
}

}  // namespace
}  // namespace tessimar
