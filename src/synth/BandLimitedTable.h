#pragma once
// Triangle and sawtooth tone tables kept band-limited for the frequency being played: the table
// holds every partial n x f below the Nyquist frequency (22050 Hz) and none at or above it, so
// the table oscillator plays them without aliasing, in sweeps too.
//
// The partials are summed additively in double precision. When the frequency changes, only the
// partials that cross the Nyquist frequency are added or taken away (one pass over the table
// each), then the sum is scaled to the channel's peak and rounded. A sweep step therefore costs
// a few table passes; the first table at 20 Hz costs one pass per partial.
#include <cstdint>
#include <memory>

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

  // The table (kToneTableSize entries, one cycle) of waveform (kTriangleItem or kSawtoothItem)
  // for a tone of hz hertz: partial n has the amplitude 1/n^2 (odd n only, alternating signs:
  // triangle) or 1/n (sawtooth) relative to the first, for every n with n x |hz| < 22050. The
  // peak of the cycle is round(|gain| x 32767); a negative gain inverts it. Rebuilt only when
  // the partial count, the waveform or the gain differs from the last call.
  const int16_t* For(int32_t waveform, long double gain, long double hz);

  // Highest partial number of the present table.
  int32_t partials() const { return partials_; }

  // The highest partial number n with n x hz < 22050, at most kMaxPartials.
  static int32_t PartialsBelowNyquist(long double hz);

  // Amplitude of partial n of waveform relative to the first (signed; 0 for the even partials
  // of the triangle).
  static double PartialAmplitude(int32_t waveform, int32_t n);

 private:
  void AddPartial(int32_t n, double weight);

  std::unique_ptr<double[]> sine_;  // sin(2 pi k / kToneTableSize)
  std::unique_ptr<double[]> sum_;   // the partials 1..partials_, unscaled
  std::unique_ptr<int16_t[]> table_;
  int32_t waveform_ = -1;  // waveform of sum_; -1: nothing summed yet
  int32_t partials_ = 0;
  long double gain_ = 0.0L;
  bool rounded_ = false;  // table_ holds sum_ at gain_
};

}  // namespace tessimar
