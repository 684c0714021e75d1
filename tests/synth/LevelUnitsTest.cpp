// SPDX-License-Identifier: GPL-3.0-or-later
// Levels in hundredths of a dB, in the bench's units, and as RMS (the peak gains a start plays).
#include <gtest/gtest.h>

#include <cmath>

#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/LevelUnits.h"
#include "synth/RmsLevel.h"

namespace tessimar {
namespace {

// Every tenth the window and older command lines give lands on the very gain it had, so no
// existing file changes with the finer steps.
TEST(LevelHundredths, TenthsKeepTheirGainsExactly) {
  for (int32_t tenths = 0; tenths <= kMaxFineLevelTenths; ++tenths) {
    ASSERT_TRUE(LevelHundredthsToGain(tenths * 10) == LevelTenthsToGain(tenths)) << tenths;
  }
  EXPECT_NEAR(static_cast<double>(LevelHundredthsToGain(2001)), std::pow(10.0, -20.01 / 20.0),
              1e-16);
  EXPECT_EQ(MaxLevelHundredths(SignalFormat{}), 4100);
  EXPECT_NE(LevelHundredthsProblem(SignalFormat{}, 2050).find("0.01 dB steps"), std::string::npos);
  EXPECT_EQ(LevelHundredthsProblem(SignalFormat{48000}, 2001), "");
}

TEST(LevelUnits, CalibrationAndLevelsAsTyped) {
  EXPECT_NEAR(static_cast<double>(*ParseCalibration("1.228V")), 1.228, 1e-15);
  EXPECT_NEAR(static_cast<double>(*ParseCalibration("1228mV")), 1.228, 1e-15);
  EXPECT_NEAR(static_cast<double>(*ParseCalibration("+4dBu")), 1.228292, 1e-6);
  EXPECT_NEAR(static_cast<double>(*ParseCalibration(" 2 ")), 2.0, 0.0);
  for (const char* bad : {"", "V", "0V", "-1V", "abc", "1.2.3V", "3dBFS", "1 volt", "inf"}) {
    EXPECT_FALSE(ParseCalibration(bad)) << bad;
  }
  const struct {
    const char* text;
    double calibration;  // 0: none
    int64_t hundredths;
    bool ok;
  } cases[] =
      {
          {"20", 0, 2000, true},         {"20.05", 0, 2005, true},
          {"-20.05dBFS", 0, 2005, true}, {"-20.05 dbfs", 0, 2005, true},
          {"-10dBu", 1.228, 1400, true},  // 20 log10(0.775 x 10^-0.5 / 1.228) = -13.998
          {"-6dBV", 1.0, 600, true},     {"0.5V", 1.0, 602, true},
          {"250mV", 1.0, 1204, true},    {"-10dBu", 0, 0, false},  // no calibration
          {"1V", 0.5, -602, false},                                // above full scale
          {"0V", 1.0, 0, false},         {"12 furlongs", 0, 0, false},
      };
  for (const auto& c : cases) {
    const std::optional<long double> cal =
        c.calibration > 0 ? std::optional<long double>(c.calibration) : std::nullopt;
    const LevelEntry e = ParseLevelEntry(c.text, cal, 2);
    EXPECT_EQ(e.problem.empty(), c.ok) << c.text << ": " << e.problem;
    if (c.ok || c.hundredths != 0) {
      EXPECT_EQ(e.hundredths, c.hundredths) << c.text;
    }
  }
  EXPECT_EQ(LevelInUnits(2000, 1.0L), "-20.00 dBFS = -17.79 dBu = -20.00 dBV = 0.1 V");
}

// The peak gains of RMS levels: a sine's are its own; a measured block's set its RMS; a level
// that would pass full scale is refused with the highest it takes.
TEST(RmsLevel, PeakGainsOfRmsLevels) {
  Generator g;
  g.selection.format = SignalFormat{48000, SampleEncoding::kF32, OscillatorKind::kPrecise};
  g.selection.leftGain = g.selection.rightGain = 0.1L;
  g.selection.levelRms = true;
  g.selection.speedMode = kFastSmooth;
  PeakGains p = RmsPeakGains(g);
  EXPECT_TRUE(p.found);
  EXPECT_TRUE(p.left == 0.1L && p.right == 0.1L);

  g.selection.waveform = Waveform::kSquare;
  p = RmsPeakGains(g);
  EXPECT_FALSE(p.found);
  EXPECT_NE(p.problem.find("--waveform sine only"), std::string::npos) << p.problem;

  g.selection.speedMode = kNoSweep;
  g.selection.f1 = 1000;
  p = RmsPeakGains(g);
  ASSERT_TRUE(p.found) << p.problem;
  // Peak-normalised band-limited square at 1 kHz: RMS 1.49 dB above a sine's of the same peak.
  EXPECT_NEAR(20.0 * std::log10(static_cast<double>(p.left / 0.1L)), -1.49, 0.01);

  g.selection.speedMode = kMultitone;
  g.selection.leftGain = g.selection.rightGain = 1.0L;
  p = RmsPeakGains(g);
  EXPECT_FALSE(p.found);
  EXPECT_NE(p.problem.find("would pass full scale"), std::string::npos) << p.problem;
  EXPECT_EQ(RmsLevelProblem(g.selection), p.problem);
  g.selection.rightGain = 0.0L;  // off stays off
  g.selection.leftGain = 0.1L;
  p = RmsPeakGains(g);
  ASSERT_TRUE(p.found) << p.problem;
  EXPECT_EQ(p.right, 0.0L);
  // The multitone's crest factor at 48 kHz is 12.83 dB (12.37 at 44.1 kHz).
  EXPECT_NEAR(20.0 * std::log10(static_cast<double>(p.left / 0.1L)), 12.83 - 3.01, 0.02);
}

}  // namespace
}  // namespace tessimar
