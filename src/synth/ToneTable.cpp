#include "synth/ToneTable.h"

#include <cmath>

#include "synth/BandLimitedTable.h"
#include "synth/Generator.h"

namespace tessimar {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr int32_t kQuarter = kToneTableSize / 4;  // 8192
constexpr int32_t kHalf = kToneTableSize / 2;     // 16384

// Nearest integer, ties to even (the default rounding mode). rint rounds exactly as nearbyint
// does (it may also raise the inexact flag, which nothing reads) at a fraction of its cost: a
// table is 8192 roundings.
int16_t RoundToSample(long double x) { return static_cast<int16_t>(std::rint(x)); }

// Triangle and sawtooth play from the band-limited tables (PlayedTable); their tone tables hold
// a sine, as for any other index.
void FillTable(int16_t* table, long double gain, int32_t waveform) {
  if (waveform == kSquareItem) {
    FillSquareTable(table, gain);
  } else {
    FillSineTable(table, gain);
  }
}

}  // namespace

void FillSineTable(int16_t* table, long double gain) {
  const int16_t peak = RoundToSample(gain * 32767.0L);
  table[0] = 0;
  table[kQuarter] = peak;
  table[kHalf] = 0;
  table[kHalf + kQuarter] = static_cast<int16_t>(-peak);
  // The entries are the extended-precision formula rounded to 16 bits. The formula in double
  // precision lies within 1e-10 of it (both are within a few units in the last place of the true
  // value, which is at most 32767), so wherever the double value is more than 1e-6 from a
  // rounding boundary (n + 1/2) both round alike; only the rare entry closer than that is
  // computed in extended precision. A start costs one table of 8191 double sines instead of
  // extended ones (sinl reduces every argument above pi/4 the slow way): 0.2 ms instead of 2 ms.
  constexpr double kStep = static_cast<double>(2.0L * kPi / 32768.0L);
  constexpr double kGuard = 1e-6;
  const double fastGain = static_cast<double>(gain);
  // One quarter is computed; the other three are its mirror images, so the second half cycle is
  // the exact negation of the first.
  for (int32_t i = 1; i < kQuarter; ++i) {
    const double fast = fastGain * (std::sin(i * kStep) * 32767.0);
    const double nearest = std::rint(fast);
    int16_t v = static_cast<int16_t>(nearest);
    if (std::fabs(fast - nearest) > 0.5 - kGuard) {
      const long double a = (static_cast<long double>(i * 2) * kPi) / 32768.0L;
      v = RoundToSample(gain * (std::sin(a) * 32767.0L));
    }
    table[i] = v;
    table[kHalf - i] = v;
    table[kHalf + i] = static_cast<int16_t>(-v);
    table[kToneTableSize - i] = static_cast<int16_t>(-v);
  }
}

void FillSquareTable(int16_t* table, long double gain) {
  const int16_t peak = RoundToSample(gain * 32767.0L);
  table[0] = 0;
  table[kHalf] = 0;
  for (int32_t i = 1; i < kHalf; ++i) {
    table[i] = peak;
    table[kHalf + i] = static_cast<int16_t>(-peak);
  }
}

void BuildLeftTable(Generator& g) {
  if (g.leftTableValid) return;
  FillTable(g.leftTable.get(), g.selection.leftGain, g.selection.waveform);
  g.leftGainUsed = g.selection.leftGain;
  g.leftTableValid = true;
}

void BuildRightTable(Generator& g) {
  if (g.rightTableValid) return;
  const bool inverted = g.selection.channelMode == kChannels180;
  const long double gain = inverted ? -g.selection.rightGain : g.selection.rightGain;
  if (g.leftTableValid && g.leftGainUsed == g.selection.leftGain &&
      g.selection.rightGain == g.selection.leftGain) {
    // Both channels at one level (the usual, locked case): the left table is this one, or its
    // exact negation for 180 degrees (rounding to nearest, ties to even, is symmetric about 0).
    const int16_t* left = g.leftTable.get();
    int16_t* right = g.rightTable.get();
    for (int32_t i = 0; i < kToneTableSize; ++i) {
      right[i] = inverted ? static_cast<int16_t>(-left[i]) : left[i];
    }
  } else {
    FillTable(g.rightTable.get(), gain, g.selection.waveform);
  }
  g.rightGainUsed = g.selection.rightGain;
  g.rightTableValid = true;
}

void RenderPlayedTone(Generator& g, Channel channel, int16_t* buffer, int32_t frames, int32_t start,
                      uint32_t& phase, long double hz) {
  const bool left = channel == Channel::kLeft;
  if (!IsBandLimitedWaveform(g.selection.waveform)) {
    RenderTone(left ? g.leftTable.get() : g.rightTable.get(), channel, buffer, frames, start, phase,
               hz);
    return;
  }
  BandLimitedTable& wave = left ? *g.leftWave : *g.rightWave;
  long double gain = left ? g.selection.leftGain : g.selection.rightGain;
  if (!left && g.selection.channelMode == kChannels180) gain = -gain;
  wave.Prepare(g.selection.waveform, gain, hz);
  wave.Render(buffer, frames, start + (left ? 0 : 1), phase, hz);
}

}  // namespace tessimar
