// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/PreciseSine.h"

#include <array>
#include <cstring>

#include "synth/SampleGrid.h"

namespace tessimar {
namespace {

void PlainSines(uint64_t phase, uint64_t increment, double* out, int64_t count) {
  for (int64_t n = 0; n < count; ++n) {
    out[n] = PreciseSine(phase);
    phase += increment;
  }
}

template <class T>
void PlainSamples(uint64_t phase, uint64_t increment, double gain, T* out, int64_t count) {
  constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
  for (int64_t n = 0; n < count; ++n) {
    out[2 * n] = QuantiseDouble<T>(gain * PreciseSine(phase) * kScale);
    phase += increment;
  }
}

bool SameBits(double a, double b) {
  return __builtin_bit_cast(uint64_t, a) == __builtin_bit_cast(uint64_t, b);
}

template <class T>
void PlainPairs(uint64_t phase, uint64_t increment, double leftGain, double rightGain, T* out,
                int64_t count) {
  constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
  const bool same = SameBits(leftGain, rightGain);
  for (int64_t n = 0; n < count; ++n) {
    const double sine = PreciseSine(phase);
    const T left = QuantiseDouble<T>(leftGain * sine * kScale);
    out[2 * n] = left;
    out[2 * n + 1] = same ? left : QuantiseDouble<T>(rightGain * sine * kScale);
    phase += increment;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSIMAR_PRECISE_SINE_AVX2 1
using Phases4 = uint64_t __attribute__((vector_size(32)));
using Values4 = double __attribute__((vector_size(32)));
using Ints4 = int32_t __attribute__((vector_size(16)));
using Floats4 = float __attribute__((vector_size(16)));

bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// The table as rows of four doubles, one aligned load a point: sin a (hi, lo) and cos a (the
// point a quarter cycle on), the same doubles kPreciseSineTable holds.
struct alignas(32) SineRow {
  double hi;
  double lo;
  double cosA;
  double unused;
};

constexpr std::array<SineRow, kPreciseSinePoints> MakeRows() {
  std::array<SineRow, kPreciseSinePoints> rows{};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::size_t quarter = (k + kPreciseSinePoints / 4) % kPreciseSinePoints;
    rows[k] = {kPreciseSineTable[k].hi, kPreciseSineTable[k].lo, kPreciseSineTable[quarter].hi,
               0.0};
  }
  return rows;
}

constexpr std::array<SineRow, kPreciseSinePoints> kSineRows = MakeRows();

// PreciseSine of four phases: SeriesOf and SineFrom as one by one; the four rows are read
// whole and turned into a vector of hi, one of lo and one of cos a.
__attribute__((target("avx2"))) inline void Avx2Sine(const Phases4& phase, Values4& value) {
  Phases4 point;
  Values4 sinX;
  Values4 cosXLess1;
  precise_sine_detail::SeriesOf(phase, point, sinX, cosXLess1);
  Values4 r0;
  Values4 r1;
  Values4 r2;
  Values4 r3;
  std::memcpy(&r0, &kSineRows[point[0]], sizeof(r0));
  std::memcpy(&r1, &kSineRows[point[1]], sizeof(r1));
  std::memcpy(&r2, &kSineRows[point[2]], sizeof(r2));
  std::memcpy(&r3, &kSineRows[point[3]], sizeof(r3));
  // Rows 0 and 1, 2 and 3 interleaved ({hi0, hi1, c0, c1} and {lo0, lo1, -, -}), then their
  // halves joined.
  const Values4 even01 = __builtin_shuffle(r0, r1, Phases4{0, 4, 2, 6});
  const Values4 odd01 = __builtin_shuffle(r0, r1, Phases4{1, 5, 3, 7});
  const Values4 even23 = __builtin_shuffle(r2, r3, Phases4{0, 4, 2, 6});
  const Values4 odd23 = __builtin_shuffle(r2, r3, Phases4{1, 5, 3, 7});
  const Values4 hi = __builtin_shuffle(even01, even23, Phases4{0, 1, 4, 5});
  const Values4 cosA = __builtin_shuffle(even01, even23, Phases4{2, 3, 6, 7});
  const Values4 lo = __builtin_shuffle(odd01, odd23, Phases4{0, 1, 4, 5});
  precise_sine_detail::SineFrom(hi, lo, cosA, sinX, cosXLess1, value);
}

// Four lanes of PreciseSine: the table reads stay one per lane, the arithmetic (most of the
// work) is done four at a time.
__attribute__((target("avx2"))) void Avx2Sines(uint64_t phase, uint64_t increment, double* out,
                                               int64_t count) {
  Phases4 p = {phase, phase + increment, phase + 2 * increment, phase + 3 * increment};
  const uint64_t step = 4 * increment;
  int64_t n = 0;
  for (; n + 4 <= count; n += 4) {
    Values4 v;
    Avx2Sine(p, v);
    std::memcpy(out + n, &v, sizeof(v));
    p += step;
  }
  PlainSines(phase + static_cast<uint64_t>(n) * increment, increment, out + n, count - n);
}

// QuantiseDouble of four values (below the range or not a number: its low end or 0; above it:
// its high end; else the nearest whole number, ties to even, by the rounding shift; a float:
// the nearest float), lane by lane the same values, into out[0], out[2], out[4], out[6].
template <class T>
__attribute__((target("avx2"))) inline void Avx2Quantise(Values4 v, T* out) {
  if constexpr (SampleGrid<T>::kInteger) {
    constexpr Values4 kLow = Values4{} + static_cast<double>(SampleGrid<T>::kLow);
    constexpr Values4 kHigh = Values4{} + static_cast<double>(SampleGrid<T>::kHigh);
    const Values4 nearest = (v + kDoubleRoundingShift) - kDoubleRoundingShift;
    const Values4 below = v == v ? kLow : Values4{};
    const Values4 inRange = v < kHigh ? nearest : kHigh;
    const Ints4 samples = __builtin_convertvector(v > kLow ? inRange : below, Ints4);
    for (int k = 0; k < 4; ++k) out[2 * k] = static_cast<T>(samples[k]);
  } else {
    const Floats4 samples = __builtin_convertvector(v, Floats4);
    for (int k = 0; k < 4; ++k) out[2 * k] = samples[k];
  }
}

// PlainSamples four lanes at a time: the sines as Avx2Sines, the grid as Avx2Quantise.
template <class T>
__attribute__((target("avx2"))) void Avx2Samples(uint64_t phase, uint64_t increment, double gain,
                                                 T* out, int64_t count) {
  constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
  Phases4 p = {phase, phase + increment, phase + 2 * increment, phase + 3 * increment};
  const uint64_t step = 4 * increment;
  int64_t n = 0;
  for (; n + 4 <= count; n += 4) {
    Values4 v;
    Avx2Sine(p, v);
    Avx2Quantise(gain * v * kScale, out + 2 * n);
    p += step;
  }
  PlainSamples(phase + static_cast<uint64_t>(n) * increment, increment, gain, out + 2 * n,
               count - n);
}

// PlainPairs four lanes at a time: one sine for both channels, each channel's gain and grid as
// Avx2Samples applies them; equal gains copy the left's samples into the right.
template <class T>
__attribute__((target("avx2"))) void Avx2Pairs(uint64_t phase, uint64_t increment, double leftGain,
                                               double rightGain, T* out, int64_t count) {
  constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
  Phases4 p = {phase, phase + increment, phase + 2 * increment, phase + 3 * increment};
  const uint64_t step = 4 * increment;
  int64_t n = 0;
  if (SameBits(leftGain, rightGain)) {
    for (; n + 4 <= count; n += 4) {
      Values4 v;
      Avx2Sine(p, v);
      T* o = out + 2 * n;
      Avx2Quantise(leftGain * v * kScale, o);
      for (int k = 0; k < 4; ++k) o[2 * k + 1] = o[2 * k];
      p += step;
    }
  } else {
    for (; n + 4 <= count; n += 4) {
      Values4 v;
      Avx2Sine(p, v);
      Avx2Quantise(leftGain * v * kScale, out + 2 * n);
      Avx2Quantise(rightGain * v * kScale, out + 2 * n + 1);
      p += step;
    }
  }
  PlainPairs(phase + static_cast<uint64_t>(n) * increment, increment, leftGain, rightGain,
             out + 2 * n, count - n);
}
#endif

}  // namespace

void PreciseSines(uint64_t& phase, uint64_t increment, double* out, int64_t count) {
  if (count <= 0) return;
#ifdef TESSIMAR_PRECISE_SINE_AVX2
  if (HasAvx2()) {
    Avx2Sines(phase, increment, out, count);
  } else {
    PlainSines(phase, increment, out, count);
  }
#else
  PlainSines(phase, increment, out, count);
#endif
  phase += static_cast<uint64_t>(count) * increment;
}

template <class T>
void PreciseSineSamples(uint64_t& phase, uint64_t increment, double gain, T* out, int64_t count) {
  if (count <= 0) return;
#ifdef TESSIMAR_PRECISE_SINE_AVX2
  if (HasAvx2()) {
    Avx2Samples(phase, increment, gain, out, count);
  } else {
    PlainSamples(phase, increment, gain, out, count);
  }
#else
  PlainSamples(phase, increment, gain, out, count);
#endif
  phase += static_cast<uint64_t>(count) * increment;
}

template <class T>
void PreciseSinePairs(uint64_t& phase, uint64_t increment, double leftGain, double rightGain,
                      T* out, int64_t count) {
  if (count <= 0) return;
#ifdef TESSIMAR_PRECISE_SINE_AVX2
  if (HasAvx2()) {
    Avx2Pairs(phase, increment, leftGain, rightGain, out, count);
  } else {
    PlainPairs(phase, increment, leftGain, rightGain, out, count);
  }
#else
  PlainPairs(phase, increment, leftGain, rightGain, out, count);
#endif
  phase += static_cast<uint64_t>(count) * increment;
}

template void PreciseSineSamples(uint64_t&, uint64_t, double, int16_t*, int64_t);
template void PreciseSineSamples(uint64_t&, uint64_t, double, int32_t*, int64_t);
template void PreciseSineSamples(uint64_t&, uint64_t, double, float*, int64_t);
template void PreciseSinePairs(uint64_t&, uint64_t, double, double, int16_t*, int64_t);
template void PreciseSinePairs(uint64_t&, uint64_t, double, double, int32_t*, int64_t);
template void PreciseSinePairs(uint64_t&, uint64_t, double, double, float*, int64_t);

}  // namespace tessimar
