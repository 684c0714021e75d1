// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Triangle and sawtooth tone tables kept band-limited for the frequency being played: the table
// holds every partial n x f below the Nyquist frequency (22050 Hz) and none at or above it, so
// the table oscillator plays them without aliasing, in sweeps too.
//
// The partials are summed additively in 64-bit fixed point (sine and amplitudes to 2^-28, so
// every product is exact and the sum does not depend on the order in which partials came and
// went: the same frequency gives the same table, whatever was played before). When the frequency
// changes, only the partials that cross the Nyquist frequency are added or taken away (one pass
// over half the table each: the cycle is odd about its start), and the peak is found where the
// waveform has it (a quarter cycle for the triangle, just before the half cycle for the sawtooth).
// An entry is put on the sample grid when it is read, so a sweep step costs only the partials it
// changes; the first table at 20 Hz costs one half-table pass per partial. The richest sum made so
// far is kept as well, so a looped fast sweep that starts again at its lowest frequency, or a tone
// that returns there, copies it back instead of adding every partial again.
#include <cstdint>
#include <memory>

#include "synth/Oscillator.h"
#include "synth/SampleGrid.h"
#include "synth/SpeedMode.h"

namespace tessimar {

class BandLimitedTable {
 public:
  // Partials stop at this number below 10 Hz (the table's own resolution and the cost of a
  // rebuild set the bound; at 10 Hz and above every partial below 22050 Hz is present).
  static constexpr int32_t kMaxPartials = 2205;

  // Allocates the table and the sums once; For never allocates.
  BandLimitedTable();
  ~BandLimitedTable();
  BandLimitedTable(const BandLimitedTable&) = delete;
  BandLimitedTable& operator=(const BandLimitedTable&) = delete;

  // The 16-bit table (kToneTableSize entries, one cycle) of waveform (Waveform::kTriangle or
  // Waveform::kSawtooth) for a tone of hz hertz: partial n has the amplitude 1/n^2 (odd n only,
  // alternating signs: triangle) or 1/n (sawtooth) relative to the first, for every n with
  // n x |hz| < 22050. The peak of the cycle is round(|gain| x 32767); a negative gain inverts it.
  const int16_t* For(Waveform waveform, long double gain, long double hz);

  // Brings the sum to hz and the scale to peak: the cycle's peak in sample units, already on the
  // sample grid (round(|gain| x full scale) with the gain's sign in an integer encoding; the gain
  // itself in float). Rebuilt only when the partial count, the waveform or the peak differs from
  // the last call. The entries are then Value(k).
  void Prepare(Waveform waveform, long double peak, long double hz);
  // Entry k (0 .. kToneTableSize - 1) of the prepared table in sample units, before rounding.
  double Value(uint32_t k) const {
    return static_cast<double>(sum_[k & (kToneTableSize - 1)]) * scale_;
  }

  // Writes frames values of a tone of hz hertz at rate into buffer[0], buffer[2], ..., as
  // RenderTone does from a tone table (the same phase and index), each entry put on T's grid,
  // after Prepare.
  template <class T>
  void Render(T* buffer, int64_t frames, uint32_t& phase, long double hz, int32_t rate) const {
    const uint32_t increment = PhaseIncrement(hz, rate);
    if (frames <= 0) return;
    uint32_t p = phase;
    for (int64_t n = 0; n < frames; ++n) {
      buffer[2 * n] = QuantiseDouble<T>(Value(p >> 15));
      p = (p + increment) & kPhaseMask;
    }
    phase = p;
  }

  // Highest partial number of the present table.
  int32_t partials() const { return partials_; }

  // The highest partial number n with n x hz < 22050, at most kMaxPartials.
  static int32_t PartialsBelowNyquist(long double hz);

  // sin(2 pi k / kToneTableSize) x 2^28, rounded (half away from 0), for k = 0 ..
  // kToneTableSize - 1: the sine every partial is read from, made once per process by the first
  // table and shared by all.
  static const int32_t* FixedSine();
  // Amplitude of partial n of waveform relative to the first (signed; 0 for the even partials
  // of the triangle).
  static double PartialAmplitude(Waveform waveform, int32_t n);

 private:
  void AddPartial(int32_t n, int64_t weight);
  double Peak() const;

  std::unique_ptr<int64_t[]> sum_;  // the partials 1..partials_, x 2^56
  std::unique_ptr<int16_t[]> table_;
  std::unique_ptr<int64_t[]> richest_;  // the sum with the most partials so far
  int32_t richestPartials_ = 0;         // its partial count; 0: none kept
  bool summed_ = false;                 // sum_ holds the partials of waveform_
  Waveform waveform_ = Waveform::kTriangle;
  int32_t partials_ = 0;
  long double peak_ = 0.0L;
  double scale_ = 0.0;     // sum_ to sample units at peak_
  bool prepared_ = false;  // scale_ belongs to sum_ and peak_
};

}  // namespace tessimar
