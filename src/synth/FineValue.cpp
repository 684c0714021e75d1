// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/FineValue.h"

#include <cmath>

#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/SettingsDefaults.h"

namespace tessimar {

// Converts between the scaled integers that hold levels and fractions of a hertz and the gains,
// hertz and text made from them. MaxLevelTenths sets the depth limit for both level units, and
// LevelProblem scales its value up and defers to LevelHundredthsProblem, so the two share one set
// of checks and messages. The parser and the text writer use integer arithmetic throughout, so
// decimals are not rounded on the way.
long double LevelTenthsToGain(int32_t tenths) {
  if (tenths % kFineLevelStepsPerDb == 0) return LevelToGain(tenths / kFineLevelStepsPerDb);
  const long double exponent = -(static_cast<long double>(tenths) / 200.0L);
  return std::pow(10.0L, exponent);
}

long double LevelHundredthsToGain(int32_t hundredths) {
  if (hundredths % kLevelHundredthsPerDb == 0) {
    return LevelToGain(hundredths / kLevelHundredthsPerDb);
  }
  // Dividing by 2000 turns hundredths of a dB into dB / 20: 2050 gives the exponent -1.025, a gain
  // of about 0.0944.
  const long double exponent = -(static_cast<long double>(hundredths) / 2000.0L);
  return std::pow(10.0L, exponent);
}

int32_t MaxLevelHundredths(const SignalFormat& f) { return MaxLevelTenths(f) * 10; }

int32_t MaxLevelTenths(const SignalFormat& f) {
  // The default format is tested first, so its own limit applies before the encoding and dither
  // are looked at.
  if (!AllowsFineValues(f)) return defaults::kLevelSteps * kFineLevelStepsPerDb;
  if (f.encoding == SampleEncoding::kS16 && f.dither == DitherKind::kNone) {
    return kMaxUndithered16LevelTenths;
  }
  return kMaxFineLevelTenths;
}

std::string LevelProblem(const SignalFormat& f, int32_t tenths) {
  return LevelHundredthsProblem(f, tenths * 10);
}

std::string LevelHundredthsProblem(const SignalFormat& f, int32_t hundredths) {
  const std::string shown = ScaledDecimalText(hundredths, 2) + " dB";
  if (hundredths < 0 || hundredths > MaxLevelHundredths(f)) {
    // The 16-bit case is recognised by its lower limit, not by encoding and dither, so another
    // fine format given a limit below 1200 would get the same hint.
    const bool undithered16 = AllowsFineValues(f) && MaxLevelTenths(f) < kMaxFineLevelTenths;
    return shown + " is outside 0 to " + ScaledDecimalText(MaxLevelTenths(f), 1) +
           " dB below full scale" +
           (!AllowsFineValues(f) ? " (down to 120 dB with another output format)"
            : undithered16 && hundredths > 0
                ? " (deeper is silence in 16 bits; 24-bit, float or TPDF dither go to 120 dB)"
                : "");
  }
  if (!AllowsFineValues(f) && hundredths % kLevelHundredthsPerDb != 0) {
    return shown + ": 0.01 dB steps need another output format than " + FormatCaption(f) +
           " (whole dB there)";
  }
  return {};
}

std::string FrequencyFractionProblem(const SignalFormat& f, int32_t millis) {
  if (millis < 0 || millis >= kFrequencyMillisPerHz) {
    return "the fraction of a hertz must be 0 to 0.999";
  }
  if (!AllowsFineValues(f) && millis != 0) {
    return "fractions of a hertz need another output format than " + FormatCaption(f) +
           " (whole Hz there)";
  }
  return {};
}

std::optional<int64_t> ParseScaledDecimal(std::string_view text, int32_t decimals) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos || decimals < 0 || decimals > 9) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  constexpr int64_t kLimit = int64_t{1} << 53;
  int64_t whole = 0;
  int64_t fraction = 0;
  int32_t places = 0;
  bool point = false;
  bool digits = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits = true;
    if (point) {
      if (++places > decimals) return std::nullopt;
      fraction = fraction * 10 + (c - '0');
    } else {
      whole = whole * 10 + (c - '0');
      // Checking after every digit keeps whole at or below 2^53 before the next multiplication by
      // 10, so it cannot overflow 64 bits.
      if (whole > kLimit) return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  int64_t scale = 1;
  for (int32_t i = 0; i < decimals; ++i) scale *= 10;
  // Missing places are filled with zeros: "20.5" with 3 decimals has fraction 5, which becomes
  // 500, and the result is 20500.
  for (int32_t i = places; i < decimals; ++i) fraction *= 10;
  // Comparing with the quotient tests the size without forming a product that might overflow.
  if (whole > kLimit / scale) return std::nullopt;
  return whole * scale + fraction;
}

std::string ScaledDecimalText(int64_t value, int32_t decimals) {
  const bool negative = value < 0;
  // Adding 1 before negating keeps the most negative 64-bit value in range; the 1 is put back once
  // the number is unsigned.
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  uint64_t scale = 1;
  for (int32_t i = 0; i < decimals; ++i) scale *= 10;
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / scale);
  std::string fraction = std::to_string(magnitude % scale);
  // The remainder has lost its leading zeros, so they are restored: 205 with 2 decimals leaves 5,
  // padded to "05", giving "2.05" and not "2.5".
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

long double StartHertz(const Selection& s) {
  // The thousandths are converted before the division, since an integer division would drop them.
  return static_cast<long double>(s.f1) +
         static_cast<long double>(s.f1Millis) / static_cast<long double>(kFrequencyMillisPerHz);
}

long double EndHertz(const Selection& s) {
  return static_cast<long double>(s.f2) +
         static_cast<long double>(s.f2Millis) / static_cast<long double>(kFrequencyMillisPerHz);
}

}  // namespace tessimar
