// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/ToneVoice.h"

#include <algorithm>
#include <cmath>

#include "synth/BandLimitedTable.h"
#include "synth/Generator.h"

namespace tessimar {

// Preparing a voice fixes its oscillator kind, gain and rate through PrepareOscillator, and Render
// then switches on that kind. The voice keeps plain pointers to the generator's tables and to the
// rounder, so both must outlive its rendering. Table kinds run on the caller's 30-bit phase,
// precise kinds on the 64-bit one. RenderPair replaces two Render calls when both channels share
// one sine, and StepPhase shifts both phases together.
template <class T>
void ToneVoice<T>::PrepareOscillator(Generator& g, long double gain, Waveform waveform,
                                     SampleRounder<T>& rounder) {
  rate_ = g.selection.format.sampleRate;
  rounder_ = &rounder;
  waveform_ = waveform;
  gain_ = static_cast<double>(gain);
  const bool precise = g.selection.format.oscillator == OscillatorKind::kPrecise;
  if (precise) {
    kind_ = waveform == Waveform::kSine ? Kind::kPreciseSine : Kind::kPreciseWave;
  } else if (IsBandLimitedWaveform(waveform)) {
    kind_ = Kind::kBandLimited;
    // Only the band-limited table takes its level in sample units; the precise kinds scale by
    // gain_, and a tone table has the gain built in.
    peak_ = PeakUnits<T>(gain);
  } else {
    kind_ = Kind::kTable;
  }
}

template <class T>
void ToneVoice<T>::PrepareChannel(Generator& g, Channel channel, SampleRounder<T>& rounder) {
  const bool left = channel == Channel::kLeft;
  long double gain = left ? g.selection.leftGain : g.selection.rightGain;
  if (!left && g.selection.channelMode == ChannelMode::k180) gain = -gain;
  PrepareOscillator(g, gain, g.selection.waveform, rounder);
  if (kind_ == Kind::kTable) table_ = left ? g.Tables<T>().left.get() : g.Tables<T>().right.get();
  bandLimited_ = left ? g.leftWave.get() : g.rightWave.get();
}

template <class T>
void ToneVoice<T>::PrepareTrigger(Generator& g, SampleRounder<T>& rounder) {
  PrepareOscillator(g, kTriggerGain, Waveform::kSine, rounder);
  if (kind_ == Kind::kTable) {
    if (!g.Tables<T>().allocated()) g.Tables<T>().Allocate();
    table_ = g.Tables<T>().trigger.get();
  }
}

template <class T>
void ToneVoice<T>::Render(T* out, int64_t frames, long double hz, uint32_t& phase30,
                          uint64_t& phase64) {
  if (frames <= 0) return;
  switch (kind_) {
    case Kind::kTable:
      // Values go to out[0], out[2] and so on for either channel, so a right voice needs the
      // buffer passed one value further on.
      RenderTone(table_, Channel::kLeft, out, frames, 0, phase30, hz, rate_);
      return;
    case Kind::kBandLimited:
      bandLimited_->Prepare(waveform_, peak_, hz);
      bandLimited_->Render(out, frames, phase30, hz, rate_);
      return;
    case Kind::kPreciseSine: {
      const uint64_t increment = PrecisePhaseIncrement(hz, rate_);
      if (!rounder_->dithers()) {
        PreciseSineSamples(phase64, increment, gain_, out, frames);
        return;
      }
      // Dithered: the sines a piece at a time (PreciseSines computes several at once), then
      // each with its dither on the grid at the gain.
      constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
      constexpr int64_t kPiece = 256;
      double sines[kPiece];
      for (int64_t done = 0; done < frames; done += kPiece) {
        // The last piece may be short: 600 frames go as 256, 256 and 88, with phase64 carried from
        // piece to piece.
        const int64_t n = std::min(kPiece, frames - done);
        PreciseSines(phase64, increment, sines, n);
        T* o = out + 2 * done;
        for (int64_t k = 0; k < n; ++k) o[2 * k] = (*rounder_)(gain_ * sines[k] * kScale);
      }
      return;
    }
    case Kind::kPreciseWave: {
      const uint64_t increment = PrecisePhaseIncrement(hz, rate_);
      constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
      wave_.Prepare(waveform_, hz);
      uint64_t p = phase64;
      for (int64_t n = 0; n < frames; ++n) {
        out[2 * n] = (*rounder_)(gain_ * wave_.Value(p) * kScale);
        p += increment;
      }
      phase64 = p;
      return;
    }
  }
}

template <class T>
bool ToneVoice<T>::RenderPair(ToneVoice& left, ToneVoice& right, T* out, int64_t frames,
                              long double leftHz, long double rightHz, uint64_t& leftPhase64,
                              uint64_t& rightPhase64) {
  // Every test comes before the first write, so on false the buffer and both phases are untouched
  // and the caller can use Render for each voice.
  if (left.kind_ != Kind::kPreciseSine || right.kind_ != Kind::kPreciseSine) return false;
  if (left.rate_ != right.rate_ || leftPhase64 != rightPhase64) return false;
  const bool dithers = left.rounder_->dithers();
  if (dithers != right.rounder_->dithers()) return false;
  // Increments are compared, not hertz: equal phases with equal increments stay equal at every
  // frame.
  const uint64_t increment = PrecisePhaseIncrement(leftHz, left.rate_);
  if (increment != PrecisePhaseIncrement(rightHz, right.rate_)) return false;
  if (frames <= 0) return true;
  if (!dithers) {
    PreciseSinePairs(leftPhase64, increment, left.gain_, right.gain_, out, frames);
    // Only the left phase went through the call, so the right one is brought level here.
    rightPhase64 = leftPhase64;
    return true;
  }
  // Dithered: each channel draws its own dither, in frame order, as in Render.
  constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
  constexpr int64_t kPiece = 256;
  double sines[kPiece];
  for (int64_t done = 0; done < frames; done += kPiece) {
    const int64_t n = std::min(kPiece, frames - done);
    PreciseSines(leftPhase64, increment, sines, n);
    T* o = out + 2 * done;
    for (int64_t k = 0; k < n; ++k) o[2 * k] = (*left.rounder_)(left.gain_ * sines[k] * kScale);
    for (int64_t k = 0; k < n; ++k) {
      o[2 * k + 1] = (*right.rounder_)(right.gain_ * sines[k] * kScale);
    }
  }
  rightPhase64 = leftPhase64;
  return true;
}

void StepPhase(uint32_t& phase30, uint64_t& phase64, int32_t degrees) {
  // A negative step wraps modulo 2^32, and the mask brings it back to 30 bits. 90 degrees adds
  // 268435440, 16 units short of an exact quarter.
  const auto d = static_cast<uint32_t>(static_cast<int64_t>(degrees) * kPhaseUnitsPerDegree);
  phase30 = (phase30 + d) & kPhaseMask;
  const long double turns = static_cast<long double>(degrees) / 360.0L;
  // The floor turns a backward step into a forward one: -90 degrees is -0.25 turns, reduced to
  // 0.75, and adding that share of 2^64 wraps to a quarter cycle back.
  const long double reduced = turns - std::floor(turns);  // 0 <= reduced < 1
  phase64 += static_cast<uint64_t>(std::nearbyint(reduced * 18446744073709551616.0L));
}

template class ToneVoice<int16_t>;
template class ToneVoice<int32_t>;
template class ToneVoice<float>;

}  // namespace tessimar
