// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Levels and frequencies finer than the default format's whole decibels (0..41) and whole
// hertz: in a format that allows them (AllowsFineValues), levels go in 0.1 dB steps down to
// -120 dB and frequencies carry up to three decimals.
//
// A Selection holds a level as its gain (leftGain/rightGain, from LevelTenthsToGain) and a
// frequency as whole hertz (f1, f2) plus thousandths (f1Millis, f2Millis, 0..999; always 0 in
// the default format, so the default signal is untouched).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "synth/SignalFormat.h"

namespace tessimar {

struct Selection;

inline constexpr int32_t kFineLevelStepsPerDb = 10;     // level unit: 0.1 dB
inline constexpr int32_t kMaxFineLevelTenths = 1200;    // -120 dB
inline constexpr int32_t kFrequencyMillisPerHz = 1000;  // frequency unit: 0.001 Hz

// Gain of a level of tenths/10 dB below full scale; exactly LevelToGain(tenths / 10) when tenths
// is a multiple of 10, so whole levels give the same samples in every format.
long double LevelTenthsToGain(int32_t tenths);

// Deepest level of a format in tenths of a dB: 410 in the default format; 963 in another
// 16-bit format without dither (20 log10(32767 / 0.5) = 96.3: a deeper tone's peak rounds to
// 0, and its file would be silence); 1200 otherwise (24-bit, float, 16-bit with TPDF dither).
inline constexpr int32_t kMaxUndithered16LevelTenths = 963;
int32_t MaxLevelTenths(const SignalFormat& f);
// "" when the level (tenths of a dB below full scale) is allowed in the format, else one line
// saying why, e.g. "20.5 dB needs a finer format than 44.1 kHz 16-bit table (whole dB there)".
std::string LevelProblem(const SignalFormat& f, int32_t tenths);
// "" when millis (thousandths of a Hz beyond the whole hertz, 0..999) is allowed: any in a
// format that allows fine values, only 0 in the default one.
std::string FrequencyFractionProblem(const SignalFormat& f, int32_t millis);

// The command line's levels: 0.01 dB steps in every format that allows fine values (the window
// keeps its 0.1 dB positions, which are hundredths divisible by 10).
inline constexpr int32_t kLevelHundredthsPerDb = 100;
// Gain of a level of hundredths/100 dB below full scale; exactly LevelTenthsToGain(h / 10) when h
// is a multiple of 10 (the same quotient, correctly rounded), and LevelToGain for whole dB.
long double LevelHundredthsToGain(int32_t hundredths);
int32_t MaxLevelHundredths(const SignalFormat& f);
// LevelProblem for a level in hundredths of a dB.
std::string LevelHundredthsProblem(const SignalFormat& f, int32_t hundredths);

// A decimal number of at most decimals places, scaled by 10^decimals: "20.5" with 1 gives 205,
// "1000.25" with 3 gives 1000250. Leading and trailing blanks are allowed; a sign is not; empty,
// more places, other characters or a value beyond 2^53 give nullopt.
std::optional<int64_t> ParseScaledDecimal(std::string_view text, int32_t decimals);
// value / 10^decimals as text with trailing zeros (and a bare point) dropped: 205,1 -> "20.5",
// 200,1 -> "20", 1000250,3 -> "1000.25".
std::string ScaledDecimalText(int64_t value, int32_t decimals);

// f1 + f1Millis / 1000 and f2 + f2Millis / 1000 in hertz.
long double StartHertz(const Selection& s);
long double EndHertz(const Selection& s);

}  // namespace tessimar
