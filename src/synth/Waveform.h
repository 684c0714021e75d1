// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The waveform of the tones.
#include <array>
#include <cstdint>
#include <string_view>

namespace tessimar {

// The values are the positions of the waveform items.
enum class Waveform : uint8_t {
  kSine = 0,
  kSquare = 1,
  kTriangle = 2,  // band-limited (BandLimitedTable.h)
  kSawtooth = 3,  // band-limited
};

// The waveform items in the order of Waveform.
inline constexpr std::array<std::string_view, 4> kWaveformItems = {"Sine", "Square", "Triangle",
                                                                   "Sawtooth"};

// The waveform of an item position: 1 "Square", 2 "Triangle", 3 "Sawtooth", anything else
// (nothing selected included) "Sine".
constexpr Waveform WaveformOfItem(int32_t item) {
  return item >= 0 && item < static_cast<int32_t>(kWaveformItems.size())
             ? static_cast<Waveform>(item)
             : Waveform::kSine;
}

// Whether the waveform is played from a band-limited table (triangle, sawtooth).
constexpr bool IsBandLimitedWaveform(Waveform waveform) {
  return waveform == Waveform::kTriangle || waveform == Waveform::kSawtooth;
}

}  // namespace tessimar
