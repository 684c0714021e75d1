// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/ToneTable.h"

#include <cmath>
#include <numbers>

#include "synth/Generator.h"

namespace tessimar {
namespace {

constexpr int32_t kQuarter = kToneTableSize / 4;  // 8192
constexpr int32_t kHalf = kToneTableSize / 2;     // 16384

template <class T>
void FillTable(T* table, long double gain, Waveform waveform) {
  if (waveform == Waveform::kSquare) {
    FillSquareTable(table, gain);
  } else {
    FillSineTable(table, gain);
  }
}

// The tables of the generator's present encoding, allocated on first use.
template <class T>
ToneTableSet<T>& TablesOf(Generator& g) {
  ToneTableSet<T>& set = g.Tables<T>();
  if (!set.allocated()) set.Allocate();
  return set;
}

template <class T>
void BuildLeft(Generator& g) {
  FillTable(TablesOf<T>(g).left.get(), g.selection.leftGain, g.selection.waveform);
}

template <class T>
void BuildRight(Generator& g, long double gain, bool leftUsable) {
  ToneTableSet<T>& set = TablesOf<T>(g);
  const bool inverted = g.selection.channelMode == ChannelMode::k180;
  if (leftUsable && g.leftGainUsed == g.selection.leftGain &&
      g.selection.rightGain == g.selection.leftGain) {
    // Both channels at one level (the usual, locked case): the left table is this one, or its
    // exact negation for 180 degrees (rounding to nearest, ties to even, is symmetric about 0).
    for (int32_t i = 0; i < kToneTableSize; ++i) {
      set.right[i] = inverted ? static_cast<T>(-set.left[i]) : set.left[i];
    }
  } else {
    FillTable(set.right.get(), gain, g.selection.waveform);
  }
}

}  // namespace

template <class T>
void FillSineTable(T* table, long double gain) {
  constexpr long double kScale = SampleGrid<T>::kFullScale;
  const T peak = Quantise<T>(gain * kScale);
  table[0] = T{0};
  table[kQuarter] = peak;
  table[kHalf] = T{0};
  table[kHalf + kQuarter] = static_cast<T>(-peak);
  // The entries are the extended-precision formula on the grid. The formula in double precision
  // lies within 1e-9 of it (both are within a few units in the last place of the true value,
  // which is at most 8388607), so wherever the double value is more than 1e-6 from a rounding
  // boundary (n + 1/2) both round alike; only the rare entry closer than that is computed in
  // extended precision. A start costs one table of 8191 double sines instead of extended ones
  // (sinl reduces every argument above pi/4 the slow way): 0.2 ms instead of 2 ms. A float
  // table is the nearest float of the double formula.
  constexpr double kStep = static_cast<double>(2.0L * std::numbers::pi_v<long double> / 32768.0L);
  constexpr double kGuard = 1e-6;
  const double fastGain = static_cast<double>(gain);
  for (int32_t i = 1; i < kQuarter; ++i) {
    const double fast = fastGain * (std::sin(i * kStep) * static_cast<double>(kScale));
    T v{};
    if constexpr (SampleGrid<T>::kInteger) {
      const double nearest = std::rint(fast);
      v = static_cast<T>(nearest);
      if (std::fabs(fast - nearest) > 0.5 - kGuard) {
        const long double a =
            (static_cast<long double>(i * 2) * std::numbers::pi_v<long double>) / 32768.0L;
        v = Quantise<T>(gain * (std::sin(a) * kScale));
      }
    } else {
      v = static_cast<T>(fast);
    }
    table[i] = v;
    table[kHalf - i] = v;
    table[kHalf + i] = static_cast<T>(-v);
    table[kToneTableSize - i] = static_cast<T>(-v);
  }
}

template <class T>
void FillSquareTable(T* table, long double gain) {
  const T peak = Quantise<T>(gain * SampleGrid<T>::kFullScale);
  table[0] = T{0};
  table[kHalf] = T{0};
  for (int32_t i = 1; i < kHalf; ++i) {
    table[i] = peak;
    table[kHalf + i] = static_cast<T>(-peak);
  }
}

template <class T>
void ToneTableSet<T>::Allocate() {
  left.reset(new T[kToneTableSize]());
  right.reset(new T[kToneTableSize]());
  trigger.reset(new T[kToneTableSize]());
  FillSineTable(trigger.get(), kTriggerGain);
}

template void FillSineTable(int16_t*, long double);
template void FillSineTable(int32_t*, long double);
template void FillSineTable(float*, long double);
template void FillSquareTable(int16_t*, long double);
template void FillSquareTable(int32_t*, long double);
template void FillSquareTable(float*, long double);
template struct ToneTableSet<int16_t>;
template struct ToneTableSet<int32_t>;
template struct ToneTableSet<float>;

void BuildLeftTable(Generator& g) {
  const SampleEncoding encoding = g.selection.format.encoding;
  if (g.leftTableValid && g.leftTableEncoding == encoding) return;
  switch (encoding) {
    case SampleEncoding::kS16: BuildLeft<int16_t>(g); break;
    case SampleEncoding::kS24: BuildLeft<int32_t>(g); break;
    case SampleEncoding::kF32: BuildLeft<float>(g); break;
  }
  g.leftGainUsed = g.selection.leftGain;
  g.leftTableEncoding = encoding;
  g.leftTableValid = true;
}

void BuildRightTable(Generator& g) {
  const SampleEncoding encoding = g.selection.format.encoding;
  if (g.rightTableValid && g.rightTableEncoding == encoding) return;
  // The left table is copied only when it is valid for this encoding.
  const bool leftUsable = g.leftTableValid && g.leftTableEncoding == encoding;
  const bool inverted = g.selection.channelMode == ChannelMode::k180;
  const long double gain = inverted ? -g.selection.rightGain : g.selection.rightGain;
  switch (encoding) {
    case SampleEncoding::kS16: BuildRight<int16_t>(g, gain, leftUsable); break;
    case SampleEncoding::kS24: BuildRight<int32_t>(g, gain, leftUsable); break;
    case SampleEncoding::kF32: BuildRight<float>(g, gain, leftUsable); break;
  }
  g.rightGainUsed = g.selection.rightGain;
  g.rightTableEncoding = encoding;
  g.rightTableValid = true;
}

}  // namespace tessimar
