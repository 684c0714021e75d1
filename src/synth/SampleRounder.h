#pragma once
// One channel's way onto the sample grid (SampleGrid.h) in a format: Quantise, after triangular
// dither of +-1 LSB (the difference of two uniform values) where the format dithers (16-bit
// output of the precise oscillator only). Each channel has its own dither generator with a fixed
// seed, so an export is the same every time and a signal rendered in pieces gets the same
// dither as one rendered at once.
#include <cstdint>

#include "synth/NoiseSource.h"
#include "synth/SampleGrid.h"
#include "synth/SignalFormat.h"

namespace tessimar {

template <class T>
class SampleRounder {
 public:
  SampleRounder(const SignalFormat& format, uint64_t ditherSeed)
      : dither_(format.dither == DitherKind::kTpdf && format.encoding == SampleEncoding::kS16 &&
                SampleGrid<T>::kEncoding == SampleEncoding::kS16),
        noise_(ditherSeed) {}

  bool dithers() const { return dither_; }

  // v in units of T's full scale, on the grid.
  T operator()(long double v) {
    if (dither_) v += noise_.Next() - noise_.Next();
    return Quantise<T>(v);
  }
  T operator()(double v) {
    if (dither_) v += noise_.Next() - noise_.Next();
    return QuantiseDouble<T>(v);
  }

  // frames values of silence into out[0], out[2], ...: zeros, or dither alone.
  void Silence(T* out, int64_t frames) {
    for (int64_t n = 0; n < frames; ++n) out[2 * n] = dither_ ? (*this)(0.0) : T{0};
  }

 private:
  bool dither_ = false;
  NoiseSource noise_;
};

// The dither seeds of the two channels.
inline constexpr uint64_t kLeftDitherSeed = 0x7E55'1A2D'D17E'2024u;
inline constexpr uint64_t kRightDitherSeed = 0x51DE'C0DE'2024'7E55u;

// A gain's peak in units of T's full scale, on the grid, with the gain's sign: the channel's
// A = round(|gain| x 32767) in 16-bit (the peak every block signal is scaled to), |gain| x 8388607
// rounded in 24-bit, the gain itself in float.
template <class T>
long double PeakUnits(long double gain) {
  if constexpr (SampleGrid<T>::kInteger) {
    const long double top = (gain < 0.0L ? -gain : gain) * SampleGrid<T>::kFullScale;
    const long double rounded = (top + kRoundingShift) - kRoundingShift;
    return gain < 0.0L ? -rounded : rounded;
  } else {
    return gain;
  }
}

}  // namespace tessimar
