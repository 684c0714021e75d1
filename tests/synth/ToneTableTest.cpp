// SPDX-License-Identifier: GPL-3.0-or-later
// Tone tables and levels: peaks per level, the exact quarter-cycle formula and its mirrors,
// square tables, the inverted right table, and the lazy rebuild.
#include "synth/ToneTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/Level.h"

namespace tessimar {
namespace {

// Every entry starts at 99, so one that the fill skipped would show up in the comparisons instead
// of passing as a zero.
std::vector<int16_t> SineTable(long double gain) {
  std::vector<int16_t> t(kToneTableSize, 99);
  FillSineTable(t.data(), gain);
  return t;
}

TEST(LevelToGain, ZeroIsExactlyOneOthersArePowersOfTen) {
  EXPECT_EQ(LevelToGain(0), 1.0L);
  // The level counts decibels downwards: 10^(-20/20) = 0.1, and 41 gives 10^(-2.05), about
  // 0.0089125.
  EXPECT_NEAR(static_cast<double>(LevelToGain(20)), 0.1, 1e-17);
  EXPECT_NEAR(static_cast<double>(LevelToGain(41)), 0.0089125093813374554, 1e-17);
  for (int32_t p = 1; p <= 41; ++p) EXPECT_LT(LevelToGain(p), LevelToGain(p - 1)) << p;
}

TEST(FillSineTable, PeakPerLevel) {
  struct Case {
    int32_t level;
    int16_t peak;
  };
  // Each peak is 32767 times the gain, rounded once: level 6 gives 32767 x 0.501187 = 16422.4, so
  // 16422, and level 20 gives 3276.7, so 3277.
  for (const Case c :
       {Case{0, 32767}, Case{6, 16422}, Case{20, 3277}, Case{40, 328}, Case{41, 292}}) {
    const auto t = SineTable(LevelToGain(c.level));
    // One cycle spans the 32768 entries, so the crest is at a quarter, 8192, and the trough at
    // three quarters, 24576.
    EXPECT_EQ(t[8192], c.peak) << c.level;
    EXPECT_EQ(t[24576], -c.peak) << c.level;
    EXPECT_EQ(*std::max_element(t.begin(), t.end()), c.peak) << c.level;
    EXPECT_EQ(*std::min_element(t.begin(), t.end()), -c.peak) << c.level;
  }
  EXPECT_EQ(SineTable(0.75L)[8192], 24575);  // the trigger table
}

// The table is computed in double precision where that rounds as the extended formula does;
// every level either sign (the inverted right table), the trigger's gain and gains whose peak is
// a rounding tie must give the extended formula's entries exactly.
TEST(FillSineTable, QuarterFollowsTheExtendedFormulaAndTheRestMirrorsIt) {
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<long double> gains = {0.75L, 0.5L / 32767.0L, 2.5L / 32767.0L, 16421.5L / 32767.0L};
  for (int32_t level = 0; level <= 41; ++level) {
    gains.push_back(LevelToGain(level));
    gains.push_back(-LevelToGain(level));
  }
  // Gains that put entry i within a few units of the extended format's last place of n + 1/2,
  // where the double value may round the other way.
  for (const int i : {1000, 2718, 5000, 8000}) {
    const long double s = std::sin((static_cast<long double>(i * 2) * pi) / 32768.0L) * 32767.0L;
    for (const long double n : {100.0L, 4321.0L, 20000.0L}) {
      if (n < s) gains.push_back((n + 0.5L) / s);
    }
  }
  for (const long double gain : gains) {
    const auto t = SineTable(gain);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[16384], 0);
    for (int i = 1; i < 8192; ++i) {
      const long double a = (static_cast<long double>(i * 2) * pi) / 32768.0L;
      const long double want = std::nearbyint(gain * (std::sin(a) * 32767.0L));
      ASSERT_EQ(t[i], static_cast<int16_t>(want)) << i;
      ASSERT_EQ(t[16384 - i], t[i]) << i;
      ASSERT_EQ(t[16384 + i], -t[i]) << i;
      ASSERT_EQ(t[32768 - i], -t[i]) << i;
    }
    // Every entry is within one unit of the direct formula, and none is -32768.
    for (int k = 0; k < kToneTableSize; ++k) {
      const long double direct = gain * 32767.0L * std::sin(2.0L * pi * k / 32768.0L);
      ASSERT_LE(std::fabs(t[k] - direct), 1.0L) << k;
      ASSERT_NE(t[k], -32768);
    }
  }
}

TEST(FillSineTable, RoundsHalvesToEven) {
  // gain x 32767 = 0.5 exactly rounds to 0, 1.5 to 2, 2.5 to 2.
  std::vector<int16_t> t(kToneTableSize);
  // Rounding halves away from zero would give 1, 2 and 3 here, so the first and last cases tell
  // the two rules apart.
  for (const auto& [half, want] : {std::pair{0.5L, 0}, std::pair{1.5L, 2}, std::pair{2.5L, 2}}) {
    FillSineTable(t.data(), half / 32767.0L);
    EXPECT_EQ(t[8192], want) << static_cast<double>(half);
  }
}

TEST(FillSquareTable, TenthGainAndZeroGain) {
  std::vector<int16_t> t(kToneTableSize, 99);
  FillSquareTable(t.data(), 0.1L);
  // The square is zero at both crossings, 0 and 16384, and holds its full value everywhere between
  // them.
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[16384], 0);
  EXPECT_TRUE(std::all_of(t.begin() + 1, t.begin() + 16384, [](int16_t v) { return v == 3277; }));
  EXPECT_TRUE(std::all_of(t.begin() + 16385, t.end(), [](int16_t v) { return v == -3277; }));

  // The table still holds 3277 and -3277 here, so a zero gain has to overwrite every entry, not
  // just return early.
  FillSquareTable(t.data(), 0.0L);
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](int16_t v) { return v == 0; }));
  const auto sine = SineTable(0.0L);
  EXPECT_TRUE(std::all_of(sine.begin(), sine.end(), [](int16_t v) { return v == 0; }));
}

TEST(BuildTables, WaveformChoosesTheFillAndHalfTurnInvertsTheRightTable) {
  Generator g;
  g.selection.leftGain = LevelToGain(3);
  g.selection.rightGain = LevelToGain(3);
  g.selection.channelMode = ChannelMode::k180;
  for (const Waveform waveform : {Waveform::kSine, Waveform::kSquare}) {
    g.selection.waveform = waveform;
    g.leftTableValid = false;
    g.rightTableValid = false;
    BuildLeftTable(g);
    BuildRightTable(g);
    std::vector<int16_t> want(kToneTableSize);
    if (waveform == Waveform::kSquare) {
      FillSquareTable(want.data(), g.selection.leftGain);
    } else {
      FillSineTable(want.data(), g.selection.leftGain);
    }
    for (int k = 0; k < kToneTableSize; ++k) {
      ASSERT_EQ(g.tables16.left[k], want[k]) << static_cast<int>(waveform) << " " << k;
      ASSERT_EQ(g.tables16.right[k], -want[k]) << static_cast<int>(waveform) << " " << k;
    }
    EXPECT_TRUE(g.leftTableValid);
    EXPECT_TRUE(g.rightTableValid);
    EXPECT_EQ(g.leftGainUsed, g.selection.leftGain);
    EXPECT_EQ(g.rightGainUsed, g.selection.rightGain);  // the gain itself, never negated
  }
}

// Equal levels let the right table come from the left one; it must be the table its own fill
// gives, for every level, waveform and channel relation.
TEST(BuildTables, RightTableFromTheLeftEqualsItsOwnFill) {
  for (int32_t level = 0; level <= 41; ++level) {
    for (const Waveform waveform : {Waveform::kSine, Waveform::kSquare}) {
      for (const int32_t mode : {0, 1, 2, 3}) {
        Generator g;
        g.selection.leftGain = g.selection.rightGain = LevelToGain(level);
        g.selection.waveform = waveform;
        g.selection.channelMode = ChannelModeOfItem(mode);
        BuildLeftTable(g);
        BuildRightTable(g);
        std::vector<int16_t> want(kToneTableSize);
        const long double gain = mode == 1 ? -g.selection.rightGain : g.selection.rightGain;
        if (waveform == Waveform::kSquare) {
          FillSquareTable(want.data(), gain);
        } else {
          FillSineTable(want.data(), gain);
        }
        ASSERT_TRUE(std::equal(want.begin(), want.end(), g.tables16.right.get()))
            << level << " dB, waveform " << static_cast<int>(waveform) << ", channels " << mode;
      }
    }
  }
}

// A left table still holding an earlier level (the window applies a level change a second
// later) is not the right table's source.
TEST(BuildTables, StaleLeftTableIsNotCopied) {
  Generator g;
  g.selection.leftGain = g.selection.rightGain = LevelToGain(0);
  BuildLeftTable(g);
  g.selection.leftGain = g.selection.rightGain = LevelToGain(20);
  BuildRightTable(g);
  EXPECT_EQ(g.tables16.left[8192], 32767);
  std::vector<int16_t> want(kToneTableSize);
  FillSineTable(want.data(), LevelToGain(20));
  EXPECT_TRUE(std::equal(want.begin(), want.end(), g.tables16.right.get()));
}

TEST(BuildTables, ValidTableIsLeftAloneEvenAfterAGainChange) {
  Generator g;
  g.selection.leftGain = 1.0L;
  g.selection.rightGain = 1.0L;
  BuildLeftTable(g);
  BuildRightTable(g);
  g.selection.leftGain = 0.0L;
  g.selection.rightGain = 0.0L;
  BuildLeftTable(g);
  BuildRightTable(g);
  EXPECT_EQ(g.tables16.left[8192], 32767);
  EXPECT_EQ(g.tables16.right[8192], 32767);
  EXPECT_EQ(g.leftGainUsed, 1.0L);
  g.leftTableValid = false;
  BuildLeftTable(g);
  EXPECT_EQ(g.tables16.left[8192], 0);
  EXPECT_EQ(g.tables16.right[8192], 32767);
}

// Outside 16 bits the tables are made on the encoding's own grid, and a table of one encoding is
// no table of another: a valid 16-bit table is rebuilt when a 24-bit one is asked for.
TEST(BuildTables, EachEncodingHasTablesOnItsOwnGrid) {
  Generator g;
  g.selection.leftGain = g.selection.rightGain = LevelTenthsToGain(1000);  // -100 dB
  BuildLeftTable(g);
  EXPECT_EQ(g.tables16.left[8192], 0);  // below half an LSB of 16 bits
  g.selection.format.encoding = SampleEncoding::kS24;
  BuildLeftTable(g);
  BuildRightTable(g);
  EXPECT_EQ(g.leftTableEncoding, SampleEncoding::kS24);
  std::vector<int32_t> want(kToneTableSize);
  FillSineTable(want.data(), LevelTenthsToGain(1000));
  EXPECT_EQ(want[8192], 84);  // 8388607 x 10^-5, rounded
  EXPECT_TRUE(std::equal(want.begin(), want.end(), g.tables24.left.get()));
  EXPECT_TRUE(std::equal(want.begin(), want.end(), g.tables24.right.get()));
  g.selection.format.encoding = SampleEncoding::kF32;
  BuildLeftTable(g);
  EXPECT_FLOAT_EQ(g.tablesFloat.left[8192], 1e-5F);
  EXPECT_EQ(g.tablesFloat.left[24576], -g.tablesFloat.left[8192]);
  // The trigger table of every encoding is the 0.75 sine.
  EXPECT_EQ(g.tables24.trigger[8192], 6291455);  // 0.75 x 8388607, rounded to even
  EXPECT_EQ(g.tablesFloat.trigger[8192], 0.75F);
}

}  // namespace
}  // namespace tessimar
