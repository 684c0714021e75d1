// SPDX-License-Identifier: GPL-3.0-or-later
// Mode codes from item texts, the texts shown while running, and copying a selection into a
// state of its own (as an export does).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "RenderedSignal.h"
#include "SynthTestSupport.h"
#include "synth/Captions.h"
#include "synth/FrequencyRange.h"
#include "synth/Generator.h"
#include "synth/Noise.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/ToneTable.h"

namespace tessimar {
namespace {

using testing::PassFrames;

TEST(SpeedModes, EveryItemAndShortFormHasItsCodeAndNothingElseMatches) {
  struct Case {
    const char* text;
    const char* shortForm;
    SpeedMode code;
  };
  for (const Case c : {Case{"Fast (stepped)", "fast-stepped", kFastStepped},
                       Case{"Fast (smooth)", "fast-smooth", kFastSmooth},
                       Case{"White noise", "white", kWhiteNoise},
                       Case{"Pink noise", "pink", kPinkNoise}, Case{"Impulse", "impulse", kImpulse},
                       Case{"Slow", "slow", kSlow}, Case{"Slow - loop", "slow-loop", kSlowLoop},
                       Case{"Manual", "manual", kManual}, Case{"No sweep", "no-sweep", kNoSweep}}) {
    EXPECT_EQ(SpeedModeFromItemText(c.text), c.code) << c.text;
    EXPECT_EQ(SpeedModeFromName(c.text), c.code) << c.text;
    EXPECT_EQ(SpeedModeFromName(c.shortForm), c.code) << c.shortForm;
    EXPECT_FALSE(SpeedModeFromItemText(c.shortForm).has_value()) << c.shortForm;
    ASSERT_NE(FindSpeed(c.code), nullptr);
    EXPECT_EQ(FindSpeed(c.code)->item, c.text);
  }
  // The codes 0 .. 8 are the ones the window's items have always stood for.
  EXPECT_EQ(static_cast<int>(kFastStepped), 0);
  EXPECT_EQ(static_cast<int>(kNoSweep), 8);
  std::set<SpeedMode> codes;
  for (const SpeedTraits& t : kSpeedModes) codes.insert(t.code);
  EXPECT_EQ(codes.size(), kSpeedModes.size());
  for (const char* text : {"", "Slow ", "Slow-loop", "Fast", "No Sweep", "Impulses", "SLOW"}) {
    EXPECT_FALSE(SpeedModeFromName(text).has_value()) << text;
  }
}

// The display order is what the stored SweepSpeed indexes; a row moved would change what every
// stored setting means.
TEST(SpeedModes, DisplayOrderAndTraits) {
  const std::array<const char*, 25> order = {"Fast (smooth)",
                                             "Fast (stepped)",
                                             "Slow",
                                             "Slow - loop",
                                             "Manual",
                                             "White noise",
                                             "Pink noise",
                                             "Impulse",
                                             "No sweep",
                                             "SMPTE intermodulation (60 Hz + 7 kHz, 4:1)",
                                             "DIN intermodulation (250 Hz + 8 kHz, 4:1)",
                                             "CCIF twin tone (19 kHz + 20 kHz)",
                                             "Multitone (31 tones, 1/3 octave)",
                                             "Tone bursts (20 .. 63 Hz)",
                                             "Measurement multitone (31 tones, product-free)",
                                             "Periodic white noise (2^n frames)",
                                             "Periodic pink noise (2^n frames)",
                                             "Band-limited pink noise (20 Hz .. 20 kHz)",
                                             "Synchronized exponential sweep (F1 .. F2)",
                                             "Linear sweep (F1 .. F2)",

                                             "Sine with harmonics (F1, 2nd .. 10th)",
                                             "Pulse (F1, duty cycle)",
                                             "Jitter test (fs/4 + LSB square at fs/192)",
                                             "DIM intermodulation (3.15 kHz square + 15 kHz, 4:1)",
                                             "Two or three tones (1 + 1.5 + 2 kHz)"};
  ASSERT_EQ(kSpeedModes.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(kSpeedModes[i].item, order[i]) << i;

  for (const SpeedTraits& t : kSpeedModes) {
    SCOPED_TRACE(std::string(t.item));
    const bool looped = t.kind == SpeedKind::kLooped;
    EXPECT_EQ(IsLoopedMode(t.code), looped);
    EXPECT_EQ(IsSteppedMode(t.code), !looped);
    EXPECT_EQ(looped, t.render != nullptr);
    EXPECT_EQ(!looped, t.advance != nullptr);
    // Every row but the steady tones has a pass; a looped one of at least a frame.
    EXPECT_EQ(t.kind != SpeedKind::kSteady, t.passFrames != nullptr);
    if (looped) {
      EXPECT_GT(t.passFrames(Selection{}, 44100), 0);
    }
    // F2 is never used without F1; the fast-sweep controls only on a swept block.
    EXPECT_TRUE(t.usesF1 || !t.usesF2);
    EXPECT_TRUE(!t.fastSweep || (looped && t.usesF2));
    EXPECT_TRUE(!t.restartsAfterEnd || t.kind == SpeedKind::kPlanned);
  }
  EXPECT_EQ(FindSpeed(kFastSmooth)->passFrames(Selection{}, 44100), 57319);
  EXPECT_EQ(FindSpeed(kFastStepped)->passFrames(Selection{}, 44100), 57330);
  EXPECT_TRUE(FindSpeed(kSlowLoop)->restartsAfterEnd);
  EXPECT_FALSE(FindSpeed(kSlow)->restartsAfterEnd);
  EXPECT_TRUE(FindSpeed(kManual)->manualBars);
  EXPECT_FALSE(FindSpeed(kNoSweep)->usesF2);
  EXPECT_FALSE(FindSpeed(kPinkNoise)->usesF1);

  // The test signals follow the sweep speeds, so the stored SweepSpeed indexes keep their rows;
  // each is a looped block; the continuous sweeps use F1 and F2 (from F1 to F2), harmonics and
  // pulse F1 only (they play at F1).
  bool seenTestSignal = false;
  for (const SpeedTraits& t : kSpeedModes) {
    SCOPED_TRACE(std::string(t.item));
    EXPECT_TRUE(!seenTestSignal || t.testSignal);
    seenTestSignal = seenTestSignal || t.testSignal;
    if (!t.testSignal) continue;
    EXPECT_EQ(t.kind, SpeedKind::kLooped);
    const bool sweep = t.code == kSyncSweep || t.code == kLinearSweep;
    EXPECT_EQ(t.usesF1, sweep || t.code == kHarmonics || t.code == kPulse);
    EXPECT_EQ(t.usesF2, sweep);
    EXPECT_FALSE(t.fastSweep);
  }
  // The standard blocks' lengths at 44.1 kHz: one second of the pairs, 2^16 frames of the
  // multitone, the six bursts of 6.5 cycles each with its second of silence.
  for (const auto& [code, frames] :
       {std::pair{kSmpte, 44100}, std::pair{kCcif, 44100}, std::pair{kMultitone, 65536},
        std::pair{kToneBursts, 316948}, std::pair{kMeasurementMultitone, 65536},
        std::pair{kPeriodicWhite, 65536}, std::pair{kPeriodicPink, 65536},
        std::pair{kBandPink, 65536}, std::pair{kHarmonics, 44100}, std::pair{kPulse, 44100},
        std::pair{kJitterTest, 49152}, std::pair{kDim, 44100}, std::pair{kCustomTones, 44100}}) {
    Selection s;
    s.speedMode = code;
    EXPECT_EQ(PassFrames(s), frames) << static_cast<int>(code);
  }
  // The sweeps: 10 s at 20 Hz .. 20 kHz is L = 29 / 20 s, round(L ln 1000 x 44100) frames
  // (10.016 s); the linear sweep keeps its 10 s; a lead-in adds its frames.
  for (const auto& [code, lead, frames] :
       {std::tuple{kSyncSweep, 0.0, 441716}, std::tuple{kSyncSweep, 0.5, 441716 + 22050},
        std::tuple{kLinearSweep, 0.0, 441000}, std::tuple{kLinearSweep, 0.25, 441000 + 11025}}) {
    Selection s;
    s.speedMode = code;
    s.f1 = 20;
    s.f2 = 20000;
    s.leadInSeconds = lead;
    EXPECT_EQ(PassFrames(s), frames) << static_cast<int>(code) << " " << lead;
  }
  for (const char* name : {"smpte", "din", "ccif", "multitone", "bursts", "measurement-multitone",
                           "periodic-white", "periodic-pink", "band-pink", "sync-sweep",
                           "linear-sweep", "harmonics", "pulse", "jitter", "dim", "tones"}) {
    ASSERT_TRUE(SpeedModeFromName(name).has_value()) << name;
    EXPECT_TRUE(FindSpeed(*SpeedModeFromName(name))->testSignal) << name;
  }
  Selection twoBursts;
  twoBursts.burstFrequencies = {20.0, 100.0};
  twoBursts.speedMode = kToneBursts;
  EXPECT_EQ(PassFrames(twoBursts), 14333 + 2867 + 2 * 44100);
}

// A code no row has plays nothing: it is neither looped nor stepped, and its signal is empty.
TEST(SpeedModes, UnknownCodePlaysNothing) {
  for (const auto code : {uint8_t{100}, uint8_t{200}, uint8_t{255}}) {
    const auto speed = static_cast<SpeedMode>(code);
    EXPECT_EQ(FindSpeed(speed), nullptr);
    EXPECT_FALSE(IsLoopedMode(speed));
    EXPECT_FALSE(IsSteppedMode(speed));
    EXPECT_FALSE(IsSlowMode(speed));
    Generator g;
    g.selection.speedMode = speed;
    g.selection.leftGain = g.selection.rightGain = 1.0L;
    g.selection.f1 = 300;
    g.selection.f2 = 3000;
    EXPECT_EQ(PassFrames(g.selection), 0);
    SignalSource source(g, nullptr);
    EXPECT_EQ(source.endFrame(), 0);
    EXPECT_EQ(testing::RenderFrom(source, 1000).frames(), 0);
  }
}

TEST(Captions, FrequencyMarkerAndLowerCaseTexts) {
  EXPECT_EQ(FrequencyCaption(1414.2L), "1414 Hz");
  EXPECT_EQ(FrequencyCaption(16489.9L), "16490 Hz");
  EXPECT_EQ(FrequencyCaption(-91.7L), "-92 Hz");
  EXPECT_EQ(FrequencyCaption(1e30L).substr(0, 4), "1000");
  EXPECT_EQ(MarkerCaption(23.4L), "Last at:\r23 Hz");
  // A format with finer frequencies shows the thousandths the F1/F2 fields take.
  SignalFormat fine;
  fine.sampleRate = 48000;
  for (const auto& [hz, caption] : {std::pair{1000.25L, "1000.25 Hz"},
                                    {1414.21356L, "1414.214 Hz"},
                                    {1000.0L, "1000 Hz"},
                                    {20.0004L, "20 Hz"},
                                    {0.5L, "0.5 Hz"}}) {
    EXPECT_EQ(FrequencyCaption(hz, fine), caption) << static_cast<double>(hz);
    EXPECT_EQ(FrequencyCaption(hz, SignalFormat{}), FrequencyCaption(hz));
  }
  EXPECT_EQ(LowerAsciiLetters("Fast (Smooth) Slow - LOOP"), "fast (smooth) slow - loop");
  EXPECT_EQ(LowerAsciiLetters("90\u00B0 PHASE \u00C4"), "90\u00B0 phase \u00C4");

  // '\r', "\r\n" and '\n' are one line break each; "\n\r" is two.
  struct Case {
    const char* text;
    const char* lineBreak;
    const char* shown;
  };
  for (const Case c :
       {Case{"a\rb", "\n", "a\nb"}, Case{"a\r\nb", "\n", "a\nb"}, Case{"a\nb", "; ", "a; b"},
        Case{"a\n\rb", "|", "a||b"}, Case{"\r", "\n  ", "\n  "}, Case{"plain", "\n", "plain"},
        Case{"Last at:\r23 Hz\r", "\n", "Last at:\n23 Hz\n"}}) {
    EXPECT_EQ(ShownLineBreaks(c.text, c.lineBreak), c.shown) << c.text;
  }
}

// Every field of a selection, each away from its default. The structured binding stops
// compiling when a field is added or removed, so the cases below cannot silently miss one.
Selection EveryFieldChanged() {
  Selection s;
  auto& [speedMode, sweepLinear, channelMode, rangeIndex, lockFrequencies, f1, f2, userF1, userF2,
         stepCount, stepMillis, markersEnabled, waveform, declick, trigger, leftGain, rightGain,
         tones, toneRatio, burstFrequencies, format, f1Millis, f2Millis, levelRms, multitone,
         noiseSeed, noiseFrames, noiseBand, sweepSeconds, leadInSeconds, harmonics, dutyPercent,
         burstCycles, burstGapSeconds, burstRectangular, toneList, toneAmplitudes] = s;
  speedMode = kSlow;
  sweepLinear = true;
  channelMode = ChannelMode::k90;
  rangeIndex = FrequencyRange::kCustom;
  lockFrequencies = false;
  f1 = 33;
  f2 = 4444;
  userF1 = 55;
  userF2 = 6666;
  stepCount = 77;
  stepMillis = 88;
  markersEnabled = true;
  waveform = Waveform::kSquare;
  declick = true;
  trigger = true;
  leftGain = 0.25L;
  rightGain = 0.5L;
  tones = {61, 7001};
  toneRatio = 2.0L;
  burstFrequencies = {30.0};
  format = SignalFormat{96000, SampleEncoding::kS24, OscillatorKind::kPrecise};
  f1Millis = 250;
  f2Millis = 5;
  levelRms = true;
  multitone.spacing = ToneSpacing::kOctave;
  noiseSeed = 9;
  noiseFrames = 4096;
  noiseBand = {500.0, 2000.0};
  sweepSeconds = 2.5;
  leadInSeconds = 0.5;
  harmonics = std::vector<AddedHarmonic>{{4, -80.0, 45.0}};
  dutyPercent = 25.0;
  burstCycles = 10.5;
  burstGapSeconds = 0.0;
  burstRectangular = true;
  toneList = {500, 700};
  toneAmplitudes = {1.0, 2.0};
  return s;
}

TEST(CopySelection, CopiesTheWholeSelectionAndNothingOfTheRun) {
  const Selection chosen = EveryFieldChanged();
  // Each field on its own makes a different value: operator== sees every one of them.
  const Selection plain;
  ASSERT_NE(chosen, plain);
  for (int field = 0; field < 37; ++field) {
    Selection one = plain;
    auto& [a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19,
           a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, a32, a33, a34, a35, a36] =
        one;
    const auto& [b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b16, b17,
                 b18, b19, b20, b21, b22, b23, b24, b25, b26, b27, b28, b29, b30, b31, b32, b33,
                 b34, b35, b36] = chosen;
    switch (field) {
      case 0: a0 = b0; break;
      case 1: a1 = b1; break;
      case 2: a2 = b2; break;
      case 3: a3 = b3; break;
      case 4: a4 = b4; break;
      case 5: a5 = b5; break;
      case 6: a6 = b6; break;
      case 7: a7 = b7; break;
      case 8: a8 = b8; break;
      case 9: a9 = b9; break;
      case 10: a10 = b10; break;
      case 11: a11 = b11; break;
      case 12: a12 = b12; break;
      case 13: a13 = b13; break;
      case 14: a14 = b14; break;
      case 15: a15 = b15; break;
      case 16: a16 = b16; break;
      case 17: a17 = b17; break;
      case 18: a18 = b18; break;
      case 19: a19 = b19; break;
      case 20: a20 = b20; break;
      case 21: a21 = b21; break;
      case 22: a22 = b22; break;
      case 23: a23 = b23; break;
      case 24: a24 = b24; break;
      case 25: a25 = b25; break;
      case 26: a26 = b26; break;
      case 27: a27 = b27; break;
      case 28: a28 = b28; break;
      case 29: a29 = b29; break;
      case 30: a30 = b30; break;
      case 31: a31 = b31; break;
      case 32: a32 = b32; break;
      case 33: a33 = b33; break;
      case 34: a34 = b34; break;
      case 35: a35 = b35; break;
      default: a36 = b36; break;
    }
    EXPECT_NE(one, plain) << "field " << field;
  }

  Generator from;
  from.selection = chosen;
  from.run.leftFrequency = 123.5L;
  from.run.leftPhase = 1000;
  from.run.stepPlan.assign(77, 1.0L);
  from.run.running = true;
  from.run.stepIndex = 12;

  Generator to;
  to.leftTableValid = true;
  to.rightTableValid = true;
  to.run.stopping = true;
  CopySelection(from, to);
  EXPECT_EQ(to.selection, chosen);
  EXPECT_FALSE(to.leftTableValid);
  EXPECT_FALSE(to.rightTableValid);
  EXPECT_EQ(to.run.leftFrequency, 0.0L);
  EXPECT_EQ(to.run.leftPhase, 0u);
  EXPECT_TRUE(to.run.stepPlan.empty());
  EXPECT_FALSE(to.run.running);
  EXPECT_TRUE(to.run.stopping);
  EXPECT_EQ(to.run.stepIndex, 0);
  EXPECT_NE(to.tables16.left.get(), from.tables16.left.get());
}

// The copy exports what the window's generator would, byte for byte, without touching the
// window's tables.
TEST(CopySelection, CopyRendersTheSourcesBlock) {
  for (const SpeedMode mode : {kFastSmooth, kFastStepped, kPinkNoise, kImpulse}) {
    Generator from;
    from.selection = EveryFieldChanged();
    from.selection.format = SignalFormat{};
    from.selection.f1Millis = from.selection.f2Millis = 0;
    from.selection.speedMode = mode;
    const std::vector<unsigned char> want = testing::RenderPass(from).bytes;
    from.tables16.left[8192] = 4242;

    Generator to;
    CopySelection(from, to);
    EXPECT_EQ(testing::RenderPass(to).bytes, want) << static_cast<int>(mode);
    EXPECT_EQ(from.tables16.left[8192], 4242);
    EXPECT_EQ(to.leftGainUsed, 0.25L);
  }
}

}  // namespace
}  // namespace tessimar
