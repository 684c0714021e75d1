#pragma once
// The frequency-range items and what each one sets.
#include <array>
#include <cstdint>
#include <string_view>

namespace tessimar {

inline constexpr int32_t kCustomRange = 4;

struct FrequencyRange {
  std::string_view item;     // radio-group item text
  int32_t f1;                // Hz; for "Custom" the caller uses userF1 instead
  int32_t f2;                // Hz; for "Custom" the caller uses userF2 instead
  std::string_view nowText;  // put into the present-frequency label when chosen
};

inline constexpr std::array<FrequencyRange, 5> kFrequencyRanges = {{
    {"Wide  (20 Hz .. 20 kHz)", 20, 20000, "wide"},
    {"HF  (1 kHz .. 15 kHz)", 1000, 15000, "hf"},
    {"Speech  (300 Hz .. 3 kHz)", 300, 3000, "mf"},
    {"LF  (50 Hz .. 1 kHz)", 50, 1000, "lf"},
    {"Custom", 0, 0, "custom"},
}};

// With no range selected (index -1) a sweep runs from 300 Hz to 3000 Hz.
inline constexpr int32_t kNoRangeF1 = 300;
inline constexpr int32_t kNoRangeF2 = 3000;

}  // namespace tessimar
