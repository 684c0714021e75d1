// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel's tone in a selection's format: the oscillator the format and the waveform call
// for, at the channel's gain (negated on the right in "180 degrees"), writing every second value
// of an interleaved buffer.
//
//   table oscillator, sine or square      the channel's tone table (ToneTable.h), 30-bit phase
//   table oscillator, triangle, sawtooth  the channel's band-limited table (BandLimitedTable.h)
//   precise oscillator, sine              the sine of the 64-bit phase (PreciseOscillator.h)
//   precise, square, triangle, sawtooth   their partials below 22050 Hz (BandLimitedWave)
//
// The trigger burst is a voice too: a sine at kTriggerGain, from the trigger table or precise.
// The caller owns the phases (both units, RunState's or a fast sweep's own), so a tone rendered
// in pieces is the tone rendered at once.
#include <cstdint>

#include "synth/Oscillator.h"
#include "synth/PreciseOscillator.h"
#include "synth/SampleRounder.h"

namespace tessimar {

struct Generator;
class BandLimitedTable;

template <class T>
class ToneVoice {
 public:
  // The channel's tone of g's selection; its tables are built first (BuildLeftTable,
  // BuildRightTable) and stay g's. rounder puts the precise samples on the grid.
  void PrepareChannel(Generator& g, Channel channel, SampleRounder<T>& rounder);
  // The trigger burst's sine.
  void PrepareTrigger(Generator& g, SampleRounder<T>& rounder);

  // frames values of hz into out[0], out[2], ...; the phase of the voice's oscillator moves on.
  void Render(T* out, int64_t frames, long double hz, uint32_t& phase30, uint64_t& phase64);

  // Both channels into out[0], out[1], out[2], ... where they are one oscillator: precise sines
  // of the same frequency at the same phase, which differ only by their gains and dither (in
  // phase, 180 degrees, one level each). The sine is then computed once for the two; every
  // sample and both phases come out as the two Render calls would make them. Returns false,
  // having done nothing, for any other pair.
  static bool RenderPair(ToneVoice& left, ToneVoice& right, T* out, int64_t frames,
                         long double leftHz, long double rightHz, uint64_t& leftPhase64,
                         uint64_t& rightPhase64);

 private:
  enum class Kind : uint8_t { kTable, kBandLimited, kPreciseSine, kPreciseWave };
  void PrepareOscillator(Generator& g, long double gain, Waveform waveform,
                         SampleRounder<T>& rounder);

  Kind kind_ = Kind::kTable;
  int32_t rate_ = kSampleRate;
  const T* table_ = nullptr;
  BandLimitedTable* bandLimited_ = nullptr;
  Waveform waveform_ = Waveform::kSine;
  long double peak_ = 0.0L;  // band-limited table: the cycle's peak in sample units
  double gain_ = 0.0;        // precise: the signed gain
  BandLimitedWave wave_;
  SampleRounder<T>* rounder_ = nullptr;
};

// Both phases on by degrees / 360 of a cycle: the 30-bit one by degrees x 2982616 (a signed
// 32-bit product, wrapping), the 64-bit one by the exact fraction of 2^64.
void StepPhase(uint32_t& phase30, uint64_t& phase64, int32_t degrees);

}  // namespace tessimar
