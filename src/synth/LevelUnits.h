// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Levels in the units of a measuring bench. A calibration ties the program's dBFS to volts: the
// RMS voltage measured at the output for a full-scale sine (0 dBFS, whose RMS is 0 dBFS RMS
// too). Then a level of L dBFS is calibration x 10^(L/20) volts RMS, and
//   dBu = 20 log10(V / 0.775 V),  dBV = 20 log10(V / 1 V).
//
// A level as typed is either a bare number, the dB below full scale that every command line has
// always meant ("20" is -20 dBFS), or a signed number with its unit: "-20dBFS", "-10dBu",
// "-6dBV", "0.5V", "250mV" (units in any case; a blank may stand between number and unit). The
// voltage units need a calibration. Every level lands on the 0.01 dB grid: a level in volts or
// dBu is rounded to the nearest 0.01 dB below full scale (0.12 % in voltage at most).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessimar {

inline constexpr long double kDbuVolts = 0.775L;  // 0 dBu
inline constexpr long double kDbvVolts = 1.0L;    // 0 dBV

// A calibration as typed: a voltage "1.228V", "1228mV" or a bare number of volts, or a level of
// "+4dBu" / "-10dBV"; positive and finite. nullopt for anything else.
std::optional<long double> ParseCalibration(std::string_view text);

struct LevelEntry {
  int64_t hundredths = 0;  // dB below full scale x 100 (negative: above full scale)
  bool bare = false;       // a bare number: no unit, the whole-dB or fine text as always
  std::string problem;     // "" when understood
};
// calibration: volts RMS of a 0 dBFS sine, or nullopt when none was given; decimals: the places
// a bare number may have (0 in the default format, 2 in others).
LevelEntry ParseLevelEntry(std::string_view text, std::optional<long double> calibration,
                           int32_t decimals);

// A level of hundredths dB below full scale in dBFS, dBu, dBV and volts RMS (the last three with
// a calibration), e.g. "-20.00 dBFS = -17.78 dBu = -20.0 dBV = 0.1228 V".
std::string LevelInUnits(int64_t hundredths, std::optional<long double> calibration);

// The calibration as the command line takes it again: "1.228V".
std::string CalibrationText(long double volts);

}  // namespace tessimar
