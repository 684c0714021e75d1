// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel's way onto the sample grid (SampleGrid.h) in a format: Quantise, after triangular
// dither of +-1 LSB (the difference of two uniform values) where the format dithers (16-bit
// output of the precise oscillator only). Each channel has its own dither generator with a fixed
// seed, so an export is the same every time and a signal rendered in pieces gets the same
// dither as one rendered at once.
//
// Dither needs one step of room above the signal: a 0 dBFS peak of 32767 plus up to +1 LSB would
// be clamped at full scale (7 samples of a 10 s 1 kHz tone were). So a dithering rounder scales
// every value by 32766 / 32767 (-0.00027 dB, far inside the 0.1 dB level step) before the dither
// is added: the dithered signal then never reaches the clamp, and nothing is clipped.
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
    if (dither_) v = v * kDitherRoom + (noise_.Next() - noise_.Next());
    return Quantise<T>(v);
  }
  T operator()(double v) {
    if (dither_) v = v * static_cast<double>(kDitherRoom) + (noise_.Next() - noise_.Next());
    return QuantiseDouble<T>(v);
  }

  // The scale of a dithered value: full scale less the dither's one step.
  static constexpr long double kDitherRoom =
      (SampleGrid<T>::kFullScale - 1.0L) / SampleGrid<T>::kFullScale;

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
