// SPDX-License-Identifier: GPL-3.0-or-later
// Two channels made together (ToneVoice::RenderPair) against the same voices made one at a time
// (Render on each): in every relation and format where the pair is taken, the samples, both
// 64-bit phases and the dither that follows are the same bit for bit, over pieces of odd
// lengths; where the channels are not one oscillator (a quarter cycle apart, two frequencies,
// the table oscillator, a precise square) the pair is refused and nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/Generator.h"
#include "synth/PreciseOscillator.h"
#include "synth/ToneTable.h"
#include "synth/ToneVoice.h"

namespace tessimar {
namespace {

struct PairCase {
  const char* name;
  SampleEncoding encoding;
  DitherKind dither;
  OscillatorKind oscillator;
  Waveform waveform;
  ChannelMode mode;
  long double leftGain;
  long double rightGain;
  long double rightHz;  // the left plays 1234.567 Hz
  uint64_t rightPhase;  // the left starts at phase 0x0123'4567'89AB'CDEF
  bool paired;          // RenderPair takes it
};

constexpr long double kLeftHz = 1234.567L;
constexpr uint64_t kStart = 0x0123'4567'89AB'CDEFu;

template <class T>
void ExpectPairAsApart(const PairCase& c) {
  SCOPED_TRACE(c.name);
  Generator g;
  g.selection.format = {
      .sampleRate = 96000, .encoding = c.encoding, .oscillator = c.oscillator, .dither = c.dither};
  g.selection.waveform = c.waveform;
  g.selection.channelMode = c.mode;
  g.selection.leftGain = c.leftGain;
  g.selection.rightGain = c.rightGain;
  BuildLeftTable(g);
  BuildRightTable(g);
  constexpr int64_t kPieces[] = {1000, 257, 3, 4096};
  constexpr int64_t kFrames = 1000 + 257 + 3 + 4096;
  testing::BlockFixture<T> together(g, 96000, kFrames);
  testing::BlockFixture<T> apart(g, 96000, kFrames);
  for (auto* f : {&together, &apart}) {
    f->left.PrepareChannel(g, Channel::kLeft, f->leftRounder);
    f->right.PrepareChannel(g, Channel::kRight, f->rightRounder);
    std::fill(f->values.begin(), f->values.end(), T{7});
  }
  uint64_t pairLeft = kStart;
  uint64_t pairRight = c.rightPhase;
  uint64_t apartLeft = kStart;
  uint64_t apartRight = c.rightPhase;
  uint32_t pair30[2] = {0, 0};  // the table oscillator's phases, left and right
  uint32_t apart30[2] = {0, 0};
  int64_t at = 0;
  for (const int64_t n : kPieces) {
    T* out = together.values.data() + 2 * at;
    const bool paired = ToneVoice<T>::RenderPair(together.left, together.right, out, n, kLeftHz,
                                                 c.rightHz, pairLeft, pairRight);
    ASSERT_EQ(paired, c.paired);
    if (!paired) {
      // Refused: nothing written, no phase moved.
      EXPECT_EQ(out[0], T{7});
      EXPECT_EQ(out[2 * n - 1], T{7});
      EXPECT_EQ(pairLeft, apartLeft);
      EXPECT_EQ(pairRight, apartRight);
      together.left.Render(out, n, kLeftHz, pair30[0], pairLeft);
      together.right.Render(out + 1, n, c.rightHz, pair30[1], pairRight);
    }
    T* alone = apart.values.data() + 2 * at;
    apart.left.Render(alone, n, kLeftHz, apart30[0], apartLeft);
    apart.right.Render(alone + 1, n, c.rightHz, apart30[1], apartRight);
    ASSERT_EQ(pairLeft, apartLeft);
    ASSERT_EQ(pairRight, apartRight);
    at += n;
  }
  ASSERT_EQ(
      std::memcmp(together.values.data(), apart.values.data(), together.values.size() * sizeof(T)),
      0);
  // The dither goes on alike: the next silence of each channel is the same.
  together.leftRounder.Silence(together.values.data(), 64);
  apart.leftRounder.Silence(apart.values.data(), 64);
  together.rightRounder.Silence(together.values.data() + 1, 64);
  apart.rightRounder.Silence(apart.values.data() + 1, 64);
  EXPECT_EQ(std::memcmp(together.values.data(), apart.values.data(), 128 * sizeof(T)), 0);
}

constexpr auto kS16 = SampleEncoding::kS16;
constexpr auto kS24 = SampleEncoding::kS24;
constexpr auto kF32 = SampleEncoding::kF32;
constexpr auto kNone = DitherKind::kNone;
constexpr auto kTpdf = DitherKind::kTpdf;
constexpr auto kPrecise = OscillatorKind::kPrecise;
constexpr auto kTable = OscillatorKind::kTable;
constexpr auto kSine = Waveform::kSine;
constexpr auto kIn = ChannelMode::kInPhase;
constexpr auto k180 = ChannelMode::k180;
constexpr auto kApart = ChannelMode::kIndependent;
constexpr uint64_t kQuarter = PrecisePhaseOf(uint32_t{1} << 28);

TEST(ToneVoicePair, TheTwoChannelsTogetherAreTheTwoMadeApart) {
  const PairCase cases[] = {
      {"24-bit in phase", kS24, kNone, kPrecise, kSine, kIn, 1.0L, 1.0L, kLeftHz, kStart, true},
      {"24-bit 180", kS24, kNone, kPrecise, kSine, k180, 1.0L, 1.0L, kLeftHz, kStart, true},
      {"24-bit two levels", kS24, kNone, kPrecise, kSine, kApart, 0.1L, 0.7L, kLeftHz, kStart,
       true},
      {"float in phase", kF32, kNone, kPrecise, kSine, kIn, 0.5L, 0.5L, kLeftHz, kStart, true},
      {"float 180", kF32, kNone, kPrecise, kSine, k180, 0.5L, 0.5L, kLeftHz, kStart, true},
      {"float right off", kF32, kNone, kPrecise, kSine, k180, 0.5L, 0.0L, kLeftHz, kStart, true},
      {"16-bit 180", kS16, kNone, kPrecise, kSine, k180, 1.0L, 1.0L, kLeftHz, kStart, true},
      {"16-bit TPDF in phase", kS16, kTpdf, kPrecise, kSine, kIn, 0.3L, 0.3L, kLeftHz, kStart,
       true},
      {"16-bit TPDF 180", kS16, kTpdf, kPrecise, kSine, k180, 1.0L, 1.0L, kLeftHz, kStart, true},
      {"a quarter cycle apart", kS24, kNone, kPrecise, kSine, ChannelMode::k90, 1.0L, 1.0L, kLeftHz,
       kStart + kQuarter, false},
      {"two frequencies", kF32, kNone, kPrecise, kSine, kApart, 1.0L, 1.0L, 1000.0L, kStart, false},
      {"table oscillator", kS16, kNone, kTable, kSine, kIn, 1.0L, 1.0L, kLeftHz, kStart, false},
      {"precise square", kS24, kNone, kPrecise, Waveform::kSquare, kIn, 1.0L, 1.0L, kLeftHz, kStart,
       false},
  };
  for (const PairCase& c : cases) {
    if (c.encoding == kS16) ExpectPairAsApart<int16_t>(c);
    if (c.encoding == kS24) ExpectPairAsApart<int32_t>(c);
    if (c.encoding == kF32) ExpectPairAsApart<float>(c);
  }
}

}  // namespace
}  // namespace tessimar
