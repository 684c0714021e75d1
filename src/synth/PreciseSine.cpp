// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/PreciseSine.h"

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

// Four lanes of PreciseSine: the table reads stay one per lane, the arithmetic (most of the
// work) is done four at a time.
__attribute__((target("avx2"))) void Avx2Sines(uint64_t phase, uint64_t increment, double* out,
                                               int64_t count) {
  Phases4 p = {phase, phase + increment, phase + 2 * increment, phase + 3 * increment};
  const uint64_t step = 4 * increment;
  int64_t n = 0;
  for (; n + 4 <= count; n += 4) {
    Values4 v;
    precise_sine_detail::SineOf(p, v);
    std::memcpy(out + n, &v, sizeof(v));
    p += step;
  }
  PlainSines(phase + static_cast<uint64_t>(n) * increment, increment, out + n, count - n);
}

// PlainSamples four lanes at a time: the sines as Avx2Sines, the grid as QuantiseDouble
// (below the range or not a number: its low end or 0; above it: its high end; else the nearest
// whole number, ties to even, by the rounding shift), lane by lane the same values.
template <class T>
__attribute__((target("avx2"))) void Avx2Samples(uint64_t phase, uint64_t increment, double gain,
                                                 T* out, int64_t count) {
  constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
  Phases4 p = {phase, phase + increment, phase + 2 * increment, phase + 3 * increment};
  const uint64_t step = 4 * increment;
  int64_t n = 0;
  for (; n + 4 <= count; n += 4) {
    Values4 v;
    precise_sine_detail::SineOf(p, v);
    v = gain * v * kScale;
    if constexpr (SampleGrid<T>::kInteger) {
      constexpr Values4 kLow = Values4{} + static_cast<double>(SampleGrid<T>::kLow);
      constexpr Values4 kHigh = Values4{} + static_cast<double>(SampleGrid<T>::kHigh);
      const Values4 nearest = (v + kDoubleRoundingShift) - kDoubleRoundingShift;
      const Values4 below = v == v ? kLow : Values4{};
      const Values4 inRange = v < kHigh ? nearest : kHigh;
      const Ints4 samples = __builtin_convertvector(v > kLow ? inRange : below, Ints4);
      for (int k = 0; k < 4; ++k) out[2 * (n + k)] = static_cast<T>(samples[k]);
    } else {
      const Floats4 samples = __builtin_convertvector(v, Floats4);
      for (int k = 0; k < 4; ++k) out[2 * (n + k)] = samples[k];
    }
    p += step;
  }
  PlainSamples(phase + static_cast<uint64_t>(n) * increment, increment, gain, out + 2 * n,
               count - n);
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

template void PreciseSineSamples(uint64_t&, uint64_t, double, int16_t*, int64_t);
template void PreciseSineSamples(uint64_t&, uint64_t, double, int32_t*, int64_t);
template void PreciseSineSamples(uint64_t&, uint64_t, double, float*, int64_t);

}  // namespace tessimar
