#include "synth/PreciseSine.h"

#include <cstring>

namespace tessimar {
namespace {

void PlainSines(uint64_t phase, uint64_t increment, double* out, int64_t count) {
  for (int64_t n = 0; n < count; ++n) {
    out[n] = PreciseSine(phase);
    phase += increment;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSIMAR_PRECISE_SINE_AVX2 1
using Phases4 = uint64_t __attribute__((vector_size(32)));
using Values4 = double __attribute__((vector_size(32)));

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
#endif

}  // namespace

void PreciseSines(uint64_t& phase, uint64_t increment, double* out, int64_t count) {
  if (count <= 0) return;
#ifdef TESSIMAR_PRECISE_SINE_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    Avx2Sines(phase, increment, out, count);
  } else {
    PlainSines(phase, increment, out, count);
  }
#else
  PlainSines(phase, increment, out, count);
#endif
  phase += static_cast<uint64_t>(count) * increment;
}

}  // namespace tessimar
