// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/LevelUnits.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "synth/FineValue.h"

namespace tessimar {
namespace {

enum class Unit : uint8_t { kNone, kDbfs, kDbu, kDbv, kVolts, kMillivolts };

// Test ok before the other fields: an unknown unit leaves kNone with ok false, while a bare number
// has kNone with ok true.
struct Split {
  long double value = 0.0L;
  Unit unit = Unit::kNone;
  bool ok = false;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A signed decimal number followed by an optional unit.
Split SplitNumber(std::string_view text) {
  Split out;
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return out;
  // Trimming the end as well keeps trailing blanks from being read as part of the unit.
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  std::size_t end = 0;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  bool digits = false;
  bool point = false;
  // The scan takes digits and one point only, so exponents are not accepted: "1e3" splits into 1
  // and the unit "e3", which is refused below.
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // This refuses a lone sign or point, while ".5" and "5." both pass.
  if (!digits) return out;
  // A string_view need not end in a null character, which strtold relies on, hence the copy.
  const std::string number(text.substr(0, end));
  out.value = std::strtold(number.c_str(), nullptr);
  std::string_view unit = text.substr(end);
  const std::size_t u = unit.find_first_not_of(" \t");
  unit = u == std::string_view::npos ? std::string_view{} : unit.substr(u);
  if (unit.empty()) {
    out.unit = Unit::kNone;
  } else if (EqualsIgnoringCase(unit, "dBFS")) {
    out.unit = Unit::kDbfs;
  } else if (EqualsIgnoringCase(unit, "dBu")) {
    out.unit = Unit::kDbu;
  } else if (EqualsIgnoringCase(unit, "dBV")) {
    out.unit = Unit::kDbv;
  } else if (EqualsIgnoringCase(unit, "V")) {
    out.unit = Unit::kVolts;
  } else if (unit == "mV" || unit == "mv") {
    // Millivolts are compared by exact spelling, so "MV" is refused and not taken as a thousandth
    // of a volt.
    out.unit = Unit::kMillivolts;
  } else {
    return out;
  }
  // A very long run of digits can overflow to infinity, which is refused here.
  out.ok = std::isfinite(out.value);
  return out;
}

std::string Fixed(long double value, int places) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", places, static_cast<double>(value));
  return text;
}

}  // namespace

// Reduces every accepted form to volts: "1.228", "1.228V" and "1228mV" give the same result, and
// dBu and dBV are taken relative to their reference voltages.
std::optional<long double> ParseCalibration(std::string_view text) {
  const Split s = SplitNumber(text);
  if (!s.ok) return std::nullopt;
  long double volts = 0.0L;
  switch (s.unit) {
    case Unit::kNone:
    case Unit::kVolts: volts = s.value; break;
    case Unit::kMillivolts: volts = s.value / 1000.0L; break;
    case Unit::kDbu: volts = kDbuVolts * std::pow(10.0L, s.value / 20.0L); break;
    case Unit::kDbv: volts = kDbvVolts * std::pow(10.0L, s.value / 20.0L); break;
    // dBFS is relative to the very full-scale voltage that the calibration has to supply, so it
    // cannot define one.
    case Unit::kDbfs: return std::nullopt;
  }
  // Written as a negated comparison so that NaN fails too. ParseLevelEntry divides by this value,
  // so it must be above zero.
  if (!(volts > 0.0L) || !std::isfinite(volts)) return std::nullopt;
  return volts;
}

// Every route ends in hundredths of a decibel below full scale, so a larger number is quieter.
// Failures are reported through problem, and bare tells the caller which kind of entry was given.
LevelEntry ParseLevelEntry(std::string_view text, std::optional<long double> calibration,
                           int32_t decimals) {
  LevelEntry out;
  const Split s = SplitNumber(text);
  if (!s.ok) {
    out.problem =
        "is not a level: give dB below full scale (20), or a signed level with its "
        "unit (-20dBFS; -10dBu, -6dBV, 0.5V or 250mV with --calibration)";
    return out;
  }
  if (s.unit == Unit::kNone) {
    // The bare number keeps its meaning and its checks: unsigned, at most decimals places.
    out.bare = true;
    const std::optional<int64_t> scaled = ParseScaledDecimal(text, decimals);
    if (!scaled) {
      out.problem = "not bare";  // the caller words it
      return out;
    }
    int64_t hundredths = *scaled;
    // Brings the count up to hundredths: with decimals 1, 205 tenths become 2050. With decimals 2
    // the loop does nothing.
    for (int32_t i = decimals; i < 2; ++i) hundredths *= 10;
    out.hundredths = hundredths;
    return out;
  }
  long double dbfs = 0.0L;
  if (s.unit == Unit::kDbfs) {
    dbfs = s.value;
  } else {
    // This check also covers the later uses of *calibration, which are reached only for units
    // other than dBFS.
    if (!calibration) {
      out.problem =
          "needs --calibration V to be a level: dBu, dBV and volts are reckoned from "
          "the RMS voltage the output measures for a full-scale sine (e.g. "
          "--calibration 1.228V)";
      return out;
    }
    long double volts = 0.0L;
    switch (s.unit) {
      case Unit::kDbu: volts = kDbuVolts * std::pow(10.0L, s.value / 20.0L); break;
      case Unit::kDbv: volts = kDbvVolts * std::pow(10.0L, s.value / 20.0L); break;
      case Unit::kVolts: volts = s.value; break;
      case Unit::kMillivolts: volts = s.value / 1000.0L; break;
      default: break;
    }
    // The logarithm below needs a positive ratio; "0V" and "-0.5V" stop here.
    if (!(volts > 0.0L)) {
      out.problem = "is not above 0 V";
      return out;
    }
    // With a calibration of 1 V, "0.5V" gives about -6.02 dBFS and is stored as 602.
    dbfs = 20.0L * std::log10(volts / *calibration);
  }
  const long double below = std::nearbyint(-dbfs * 100.0L);
  // The range is checked before the cast, because converting a floating value that does not fit in
  // int64_t is undefined.
  if (below < -1e9L || below > 1e9L) {
    out.problem = "is far outside the levels the output has";
    return out;
  }
  out.hundredths = static_cast<int64_t>(below);
  // "+3dBFS" arrives here as -300 and is reported as 3 dB above full scale; hundredths keeps the
  // negative value beside the problem.
  if (out.hundredths < 0) {
    out.problem = "is " + ScaledDecimalText(-out.hundredths, 2) + " dB above full scale" +
                  (s.unit == Unit::kDbfs ? std::string()
                                         : " at --calibration " + CalibrationText(*calibration));
  }
  return out;
}

// Turns the stored count back into a signed level, so 602 reads as -6.02 dBFS. With a calibration
// the level is first converted to volts, from which the dBu and dBV figures are derived.
std::string LevelInUnits(int64_t hundredths, std::optional<long double> calibration) {
  const long double dbfs = -static_cast<long double>(hundredths) / 100.0L;
  std::string text = Fixed(dbfs, 2) + " dBFS";
  if (!calibration) return text;
  const long double volts = *calibration * std::pow(10.0L, dbfs / 20.0L);
  text += " = " + Fixed(20.0L * std::log10(volts / kDbuVolts), 2) +
          " dBu = " + Fixed(20.0L * std::log10(volts / kDbvVolts), 2) + " dBV = ";
  char v[48];
  std::snprintf(v, sizeof v, "%.4g V", static_cast<double>(volts));
  return text + v;
}

std::string CalibrationText(long double volts) {
  char text[48];
  // The g format drops trailing zeros, so 1.228 is shown as "1.228V".
  std::snprintf(text, sizeof text, "%.9gV", static_cast<double>(volts));
  return text;
}

}  // namespace tessimar
