// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sine of a 64-bit phase (2^64 units are one cycle) without a library call: the phase is
// split into the nearest of 256 points of the cycle and a remainder of at most half a point
// (|x| <= pi / 256 radians), and
//
//   sin(a + x) = sin a + (sin a (cos x - 1) + cos a sin x)
//
// with sin a from a table held as two doubles (the value and what rounding it to a double left
// over), cos a from the same table a quarter cycle on, and sin x, cos x - 1 from their Taylor
// series, which at |x| <= pi / 256 end below 2e-20 after x^7 and x^6. The remainder is taken
// to 16 units (1.7e-18 radians at most). Every term but the first is below 0.0123, so the sum is
// the sine within half a unit in the last place of a double plus about 1e-17 (measured: 6.1e-17
// at most against the long-double sine, where the library sine of the phase in double was off
// by up to 5.2e-16): as close to the exact sine as a double goes, for every phase alike (each
// value depends on its phase only, so a tone rendered in pieces is the tone rendered at once).
// Only integer and double additions and products: no library call.
//
// The table is made at compile time in long double from Taylor series of sin and cos at
// arguments up to pi / 4 (the octants' symmetry gives the rest), exact to a few units of a long
// double's last place, far below a double's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace tessimar {

inline constexpr int kPreciseSineBits = 8;  // 256 points of the cycle
inline constexpr int kPreciseSinePoints = 1 << kPreciseSineBits;

// sin(2 pi k / 256) as hi + lo: hi the nearest double, lo the nearest double to what is left.
struct PreciseSinePoint {
  double hi = 0.0;
  double lo = 0.0;
};

namespace precise_sine_detail {

// sin and cos of |x| <= pi / 4 by their Taylor series in long double, summed until the terms
// vanish (below 1e-22 after 14 terms).
constexpr long double TaylorSin(long double x) {
  long double term = x;
  long double sum = x;
  for (int n = 1; n < 16; ++n) {
    term = -term * x * x / static_cast<long double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

constexpr long double TaylorCos(long double x) {
  long double term = 1.0L;
  long double sum = 1.0L;
  for (int n = 1; n < 16; ++n) {
    term = -term * x * x / static_cast<long double>((2 * n - 1) * (2 * n));
    sum += term;
  }
  return sum;
}

// sin(2 pi k / 256) for 0 <= k < 256: a quarter q and t = 2 pi w / 256 into it, sin(q pi / 2 + t)
// being sin t, cos t, -sin t, -cos t; beyond pi / 4, sin t = cos(pi / 2 - t) and cos t =
// sin(pi / 2 - t), so the series only ever see arguments of at most pi / 4.
constexpr long double PointSine(int k) {
  constexpr int kQuarter = kPreciseSinePoints / 4;
  constexpr long double kStep = 2.0L * std::numbers::pi_v<long double> / kPreciseSinePoints;
  const int q = k / kQuarter;
  const int w = k % kQuarter;
  const long double t = w * kStep;
  const long double rest = (kQuarter - w) * kStep;  // pi / 2 - t
  const bool low = 2 * w <= kQuarter;
  const long double sinT = low ? TaylorSin(t) : TaylorCos(rest);
  const long double cosT = low ? TaylorCos(t) : TaylorSin(rest);
  const long double v = q % 2 == 0 ? sinT : cosT;
  return q >= 2 ? 0.0L - v : v;  // +0 at half a cycle, as at none
}

constexpr std::array<PreciseSinePoint, kPreciseSinePoints> MakeTable() {
  std::array<PreciseSinePoint, kPreciseSinePoints> table{};
  for (int k = 0; k < kPreciseSinePoints; ++k) {
    const long double v = PointSine(k);
    const auto hi = static_cast<double>(v);
    table[static_cast<std::size_t>(k)] = {hi, static_cast<double>(v - hi)};
  }
  return table;
}

}  // namespace precise_sine_detail

inline constexpr std::array<PreciseSinePoint, kPreciseSinePoints> kPreciseSineTable =
    precise_sine_detail::MakeTable();

namespace precise_sine_detail {

// The point of phase (a uint64_t, or a vector of them in GCC's vector extension) and the series
// of the rest from it (as doubles, or a vector of as many): the same additions and products in
// every lane, so a vector of phases gives exactly the doubles the phases give one by one.
template <class U, class D>
inline void SeriesOf(const U& phase, U& point, D& sinX, D& cosXLess1) {
  constexpr int kShift = 64 - kPreciseSineBits;
  // 2 pi / 2^60: radians per 16 units of phase.
  constexpr auto kRadiansPer16 =
      static_cast<double>(2.0L * std::numbers::pi_v<long double> / 1152921504606846976.0L);
  // The nearest point (the sum wraps past the cycle's end to point 0) and the rest from it,
  // kept as u = rest + half a point, 0 <= u < 2^56.
  const U shifted = phase + (uint64_t{1} << (kShift - 1));
  point = shifted >> kShift;
  const U u = shifted & ((uint64_t{1} << kShift) - 1);
  // u / 16 rounded, at most 2^52, made a double exactly by placing it in the significand of
  // 2^52 (the bits of 2^52 plus an integer up to 2^52 are the double 2^52 plus it); taking
  // 2^52 and half a point (2^51 sixteens) off again is exact too. The rounding moves the
  // phase by at most 8 units, 2.7e-19 of a cycle (1.7e-18 radians).
  const U sixteens = ((u + 8) >> 4) + 0x4330'0000'0000'0000u;
  const D rest16 = __builtin_bit_cast(D, sixteens) - 0x1.8p52;  // std::bit_cast, no call
  const D x = rest16 * kRadiansPer16;
  const D x2 = x * x;
  sinX = x + x * x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 - x2 * (1.0 / 5040.0)));
  cosXLess1 = x2 * (-0.5 + x2 * (1.0 / 24.0 - x2 * (1.0 / 720.0)));
}

// sin(a + x) from sin a = hi + lo, cos a (to a double) and the series of x.
template <class D>
inline void SineFrom(const D& hi, const D& lo, const D& cosA, const D& sinX, const D& cosXLess1,
                     D& value) {
  value = hi + (lo + (hi * cosXLess1 + cosA * sinX));
}

// The sine of phase into value, the table read lane by lane (SeriesOf for the rest).
template <class U, class D>
inline void SineOf(const U& phase, D& value) {
  U point{};
  D sinX{};
  D cosXLess1{};
  SeriesOf(phase, point, sinX, cosXLess1);
  constexpr uint64_t kQuarter = kPreciseSinePoints / 4;
  D hi{};
  D lo{};
  D c{};
  if constexpr (sizeof(U) == sizeof(uint64_t)) {
    hi = kPreciseSineTable[point].hi;
    lo = kPreciseSineTable[point].lo;
    c = kPreciseSineTable[(point + kQuarter) % kPreciseSinePoints].hi;
  } else {
    for (std::size_t k = 0; k < sizeof(U) / sizeof(uint64_t); ++k) {
      hi[k] = kPreciseSineTable[point[k]].hi;
      lo[k] = kPreciseSineTable[point[k]].lo;
      c[k] = kPreciseSineTable[(point[k] + kQuarter) % kPreciseSinePoints].hi;
    }
  }
  SineFrom(hi, lo, c, sinX, cosXLess1, value);
}

}  // namespace precise_sine_detail

// sin(2 pi phase / 2^64).
inline double PreciseSine(uint64_t phase) {
  double value = 0.0;
  precise_sine_detail::SineOf(phase, value);
  return value;
}

// count values PreciseSine(phase), PreciseSine(phase + increment), ... into out; phase moves on
// by count increments. Where the processor has AVX2, four phases at a time (the same values).
void PreciseSines(uint64_t& phase, uint64_t increment, double* out, int64_t count);

// count samples gain x PreciseSine(phase), gain x PreciseSine(phase + increment), ... in units
// of T's full scale (int16_t, int32_t for 24-bit, float), each on T's grid by QuantiseDouble
// (SampleGrid.h), into out[0], out[2], ... (one channel of an interleaved buffer); phase moves
// on by count increments. No dither: a dithering channel rounds PreciseSines' values itself.
template <class T>
void PreciseSineSamples(uint64_t& phase, uint64_t increment, double gain, T* out, int64_t count);

// Both channels of an interleaved buffer from one oscillator: count frames whose left sample is
// leftGain x PreciseSine(phase) and right sample rightGain x PreciseSine(phase), each exactly as
// PreciseSineSamples makes it at that gain (so out[0], out[2], ... and out[1], out[3], ... are
// what the two calls would write), with the sine computed once per frame. Equal gains (the
// same bits) give the right the left's samples without rounding them again. phase moves on by
// count increments.
template <class T>
void PreciseSinePairs(uint64_t& phase, uint64_t increment, double leftGain, double rightGain,
                      T* out, int64_t count);

}  // namespace tessimar
