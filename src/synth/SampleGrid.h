// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The samples of each encoding as the renderers write them, and the rounding onto their grid.
//
//   16-bit  int16_t  full scale 32767 (the tone tables' peak at 0 dB), range -32768 .. 32767
//   24-bit  int32_t  full scale 8388607, range -8388608 .. 8388607 (packed to 3 bytes on output)
//   float   float    full scale 1.0, not limited
//
// A renderer works out each sample in units of its encoding's full scale and puts it on the
// grid with Quantise: the nearest grid value, ties to even, limited to the range. The 16-bit
// full scale is the tables' 32767, so in 16-bit every sample is the rounded product that the
// signal's definition gives (round(gain x 32767 x sin), round(gain x value), ...), whatever the
// rate; the other encodings keep the same arithmetic at their own resolution.
#include <bit>
#include <cstdint>
#include <limits>

#include "synth/SignalFormat.h"

namespace tessimar {

static_assert(std::endian::native == std::endian::little,
              "the renderers write their samples in the little-endian order of the files and "
              "the sound servers");

template <class T>
struct SampleGrid;

template <>
struct SampleGrid<int16_t> {
  static constexpr SampleEncoding kEncoding = SampleEncoding::kS16;
  static constexpr long double kFullScale = 32767.0L;
  // Half the width of the whole range: white noise is drawn over -kHalfRange .. kHalfRange.
  static constexpr long double kHalfRange = 32768.0L;
  static constexpr long double kLow = -32768.0L;
  static constexpr long double kHigh = 32767.0L;
  static constexpr bool kInteger = true;
};

template <>
struct SampleGrid<int32_t> {
  static constexpr SampleEncoding kEncoding = SampleEncoding::kS24;
  static constexpr long double kFullScale = 8388607.0L;
  static constexpr long double kHalfRange = 8388608.0L;
  static constexpr long double kLow = -8388608.0L;
  static constexpr long double kHigh = 8388607.0L;
  static constexpr bool kInteger = true;
};

template <>
struct SampleGrid<float> {
  static constexpr SampleEncoding kEncoding = SampleEncoding::kF32;
  static constexpr long double kFullScale = 1.0L;
  static constexpr long double kHalfRange = 1.0L;
  static constexpr bool kInteger = false;
};

// 1.5 x 2^63: adding it to an extended value of magnitude below 2^62 leaves no bits below the
// units place, so the sum is rounded to a whole number in the present rounding mode (ties to
// even by default), and subtracting it again is exact: nearbyintl at the cost of two additions.
inline constexpr long double kRoundingShift = 0x1.8p63L;
static_assert(std::numeric_limits<long double>::digits == 64,
              "the rounding shift assumes the 64-bit significand of x87 extended precision");
// The same for doubles below 2^51: 1.5 x 2^52.
inline constexpr double kDoubleRoundingShift = 0x1.8p52;

// v (units of T's full scale) on T's grid: nearest, ties to even, limited to T's range; a float
// is the nearest float. Not a number gives 0.
template <class T>
T Quantise(long double v) {
  if constexpr (SampleGrid<T>::kInteger) {
    if (!(v > SampleGrid<T>::kLow)) return v == v ? static_cast<T>(SampleGrid<T>::kLow) : T{0};
    if (!(v < SampleGrid<T>::kHigh)) return static_cast<T>(SampleGrid<T>::kHigh);
    return static_cast<T>((v + kRoundingShift) - kRoundingShift);
  } else {
    return static_cast<T>(v);
  }
}

// The same in double precision, for the per-sample work of the precise oscillator.
template <class T>
T QuantiseDouble(double v) {
  if constexpr (SampleGrid<T>::kInteger) {
    constexpr auto low = static_cast<double>(SampleGrid<T>::kLow);
    constexpr auto high = static_cast<double>(SampleGrid<T>::kHigh);
    if (!(v > low)) return v == v ? static_cast<T>(low) : T{0};
    if (!(v < high)) return static_cast<T>(high);
    return static_cast<T>((v + kDoubleRoundingShift) - kDoubleRoundingShift);
  } else {
    return static_cast<T>(v);
  }
}

// A sample scaled by a weight and put back on the grid (the de-click fades).
template <class T>
T Weighted(T value, double weight) {
  return QuantiseDouble<T>(static_cast<double>(value) * weight);
}

}  // namespace tessimar
