// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The precise oscillator: a 64-bit phase (2^64 units are one cycle) advanced by an increment
// computed from the frequency and the rate in extended precision, and the sine computed per
// sample from all 64 bits of it (PreciseSine.h: a 256-point table and a short series, within
// half a unit of a double's last place), where a tone table truncates the phase to its index.
// Square, triangle and sawtooth are summed from their partials (BandLimitedWave), none at or
// above 22050 Hz (below half of every supported rate), so they carry no aliasing products.
#include <cstdint>
#include <vector>

#include "synth/PreciseSine.h"
#include "synth/SpeedMode.h"

namespace tessimar {

// Phase units per frame of hz at sampleRate: round(hz x 2^64 / sampleRate) modulo 2^64 (a
// negative frequency runs backwards).
uint64_t PrecisePhaseIncrement(long double hz, int32_t sampleRate);

// The 64-bit phase of a 30-bit table phase (the start phases: 90 degrees is a quarter cycle).
constexpr uint64_t PrecisePhaseOf(uint32_t phase30) { return uint64_t{phase30} << 34; }

// A band-limited square, triangle or sawtooth for one frequency at a time: every partial n with
// n x |hz| < 22050 Hz, each of the amplitude BandLimitedTable gives it (square: 1/n, odd n), and
// the sum scaled so its peak is 1.
class BandLimitedWave {
 public:
  // Room for the partials of the lowest frequency (1 Hz) is made here, once.
  BandLimitedWave();

  // Takes waveform (Waveform::kSquare, Waveform::kTriangle, Waveform::kSawtooth) at hz; nothing is
  // done when both are as at the last call.
  void Prepare(Waveform waveform, long double hz);

  // The value at phase, peak 1 (a tone that has no partial below 22050 Hz is silent).
  double Value(uint64_t phase) const;

  int32_t partials() const { return partials_; }

 private:
  double Sum(double theta) const;  // the unscaled partial sum at theta radians

  std::vector<double> amplitudes_;  // amplitude of partial n at index n - 1
  bool prepared_ = false;
  Waveform waveform_ = Waveform::kSquare;
  long double hz_ = -1.0L;
  int32_t partials_ = 0;
  double scale_ = 0.0;
};

// Amplitude of partial n of a band-limited waveform relative to the first: square 1/n for odd n,
// triangle and sawtooth as BandLimitedTable::PartialAmplitude.
double WavePartialAmplitude(Waveform waveform, int32_t n);

}  // namespace tessimar
