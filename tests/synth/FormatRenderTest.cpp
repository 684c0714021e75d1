// The format path: the encoder's bytes, the precise oscillator against direct formulas, and the
// rendered signal against the original path where both make the same samples (the table
// oscillator at 44100 Hz), against its own pass when played, and in its lengths at other rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/FineValue.h"
#include "synth/FormatRender.h"
#include "synth/Generator.h"
#include "synth/Level.h"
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

}  // namespace
}  // namespace tessimar
