// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frequency ranges and what each one sets.
#include <array>
#include <cstdint>
#include <string_view>

namespace tessimar {

// The range a sweep runs over; the values are the positions of the range items.
enum class FrequencyRange : uint8_t {
  kWide = 0,
  kHf = 1,
  kSpeech = 2,
  kLf = 3,
  kCustom = 4,   // userF1 .. userF2
  kNone = 0xFF,  // no item selected: kNoRangeF1 .. kNoRangeF2
};

struct FrequencyRangeItem {
  std::string_view item;     // radio-group item text
  int32_t f1;                // Hz; for "Custom" the caller uses userF1 instead
  int32_t f2;                // Hz; for "Custom" the caller uses userF2 instead
  std::string_view nowText;  // put into the present-frequency label when chosen
};

// The items in the order of FrequencyRange.
inline constexpr std::array<FrequencyRangeItem, 5> kFrequencyRanges = {{
    {"Wide  (20 Hz .. 20 kHz)", 20, 20000, "wide"},
    {"HF  (1 kHz .. 15 kHz)", 1000, 15000, "hf"},
    {"Speech  (300 Hz .. 3 kHz)", 300, 3000, "mf"},
    {"LF  (50 Hz .. 1 kHz)", 50, 1000, "lf"},
    {"Custom", 0, 0, "custom"},
}};

// With no range selected a sweep runs from 300 Hz to 3000 Hz.
inline constexpr int32_t kNoRangeF1 = 300;
inline constexpr int32_t kNoRangeF2 = 3000;

// The range of an item position (anything outside the list is kNone) and back (kNone is -1).
constexpr FrequencyRange FrequencyRangeOfItem(int32_t item) {
  return item >= 0 && item < static_cast<int32_t>(kFrequencyRanges.size())
             ? static_cast<FrequencyRange>(item)
             : FrequencyRange::kNone;
}
constexpr int32_t ItemOfFrequencyRange(FrequencyRange range) {
  return range == FrequencyRange::kNone ? -1 : static_cast<int32_t>(range);
}

}  // namespace tessimar
