// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/BandLimitedTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "synth/Oscillator.h"
#include "synth/SampleFormat.h"

namespace tessimar {
namespace {

constexpr long double kNyquist = kSampleRate / 2;
constexpr double kFixedOne = 268435456.0;  // 2^28

// A partial's amplitude in the fixed point of the sine (2^-28).
int64_t FixedAmplitude(Waveform waveform, int32_t n) {
  return std::llround(BandLimitedTable::PartialAmplitude(waveform, n) * kFixedOne);
}

}  // namespace

// The first quarter cycle is computed; the other three are its mirror image and negations.
// Computed from their own arguments they round to the same values at every entry (the arguments
// differ by a few units in the last place of 2 pi, and no entry of this table lies that close to
// a rounding boundary; the tests compare every entry), for a quarter of the sines.
const int32_t* BandLimitedTable::FixedSine() {
  static const std::unique_ptr<int32_t[]> sine = [] {
    constexpr int32_t kQuarter = kToneTableSize / 4;
    constexpr int32_t kHalf = kToneTableSize / 2;
    std::unique_ptr<int32_t[]> s(new int32_t[kToneTableSize]);
    s[0] = 0;
    s[kHalf] = 0;
    for (int32_t k = 1; k <= kQuarter; ++k) {
      const int32_t v = static_cast<int32_t>(
          std::lround(std::sin(2.0 * std::numbers::pi * k / kToneTableSize) * kFixedOne));
      s[k] = v;
      s[kHalf - k] = v;
      s[kHalf + k] = -v;
      s[kToneTableSize - k] = -v;
    }
    return s;
  }();
  return sine.get();
}

// The sums are zeroed by the first Prepare (no waveform summed yet) and the others are written
// before they are read, so none is filled here: a tone that never plays a triangle or a sawtooth
// never touches their 576 KB, nor makes the shared sine (8192 libm sines at the first table).
BandLimitedTable::BandLimitedTable()
    : sum_(new int64_t[kToneTableSize]),
      table_(new int16_t[kToneTableSize]),
      richest_(new int64_t[kToneTableSize]) {}

BandLimitedTable::~BandLimitedTable() = default;

int32_t BandLimitedTable::PartialsBelowNyquist(long double hz) {
  const long double f = std::fabs(hz);
  if (!(f > 0.0L) || !std::isfinite(f)) return f > 0.0L ? 0 : kMaxPartials;
  // n x f < 22050: n = ceil(22050 / f) - 1.
  const long double n = std::ceil(kNyquist / f) - 1.0L;
  return static_cast<int32_t>(std::clamp(n, 0.0L, static_cast<long double>(kMaxPartials)));
}

double BandLimitedTable::PartialAmplitude(Waveform waveform, int32_t n) {
  if (n < 1) return 0.0;
  if (waveform == Waveform::kTriangle) {
    if (n % 2 == 0) return 0.0;
    return (((n - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / (static_cast<double>(n) * n);
  }
  return (n % 2 == 1 ? 1.0 : -1.0) / n;
}

void BandLimitedTable::AddPartial(int32_t n, int64_t weight) {
  if (weight == 0) return;
  // sin(2 pi n k / size) is entry (n k) mod size of the sine: exact, no drift along the table.
  // Entries 0 and size / 2 stay 0; the second half is the first's negation, mirrored.
  const int32_t* sine = FixedSine();
  const uint32_t step = static_cast<uint32_t>(n);
  uint32_t index = step;
  for (int32_t k = 1; k < kToneTableSize / 2; ++k) {
    const int64_t v = sum_[k] + weight * sine[index];
    sum_[k] = v;
    sum_[kToneTableSize - k] = -v;
    index = (index + step) & (kToneTableSize - 1);
  }
}

double BandLimitedTable::Peak() const {
  if (partials_ == 0) return 0.0;
  if (waveform_ == Waveform::kTriangle) {
    // Every partial is at its crest a quarter cycle in: the sum of the amplitudes.
    return std::fabs(static_cast<double>(sum_[kToneTableSize / 4]));
  }
  // The sawtooth of H partials peaks pi / (H + 1) before the half cycle; its lobe there is
  // size / (2 (H + 1)) entries wide, so half of that on either side holds the peak entry.
  const int32_t half = kToneTableSize / 2;
  const int32_t centre = half - half / (partials_ + 1);
  const int32_t reach = half / (partials_ + 1) / 2 + 2;
  double peak = 0.0;
  for (int32_t k = std::max(1, centre - reach); k <= std::min(half, centre + reach); ++k) {
    peak = std::max(peak, std::fabs(static_cast<double>(sum_[k])));
  }
  return peak;
}

void BandLimitedTable::Prepare(Waveform waveform, long double peak, long double hz) {
  if (!summed_ || waveform != waveform_) {
    std::fill_n(sum_.get(), kToneTableSize, int64_t{0});
    summed_ = true;
    waveform_ = waveform;
    partials_ = 0;
    richestPartials_ = 0;
    prepared_ = false;
  }
  const int32_t wanted = PartialsBelowNyquist(hz);
  if (prepared_ && peak == peak_ && partials_ == wanted) return;
  if (richestPartials_ > 0 && std::abs(wanted - richestPartials_) < std::abs(wanted - partials_)) {
    std::copy_n(richest_.get(), kToneTableSize, sum_.get());
    partials_ = richestPartials_;
  }
  for (; partials_ < wanted; ++partials_) {
    AddPartial(partials_ + 1, FixedAmplitude(waveform, partials_ + 1));
  }
  for (; partials_ > wanted; --partials_) {
    AddPartial(partials_, -FixedAmplitude(waveform, partials_));
  }
  if (partials_ > richestPartials_) {
    std::copy_n(sum_.get(), kToneTableSize, richest_.get());
    richestPartials_ = partials_;
  }
  const double sumPeak = Peak();
  scale_ = sumPeak > 0.0 ? static_cast<double>(peak) / sumPeak : 0.0;
  peak_ = peak;
  prepared_ = true;
}

const int16_t* BandLimitedTable::For(Waveform waveform, long double gain, long double hz) {
  const long double top = std::nearbyint(std::fabs(gain) * 32767.0L);
  Prepare(waveform, gain < 0.0L ? -top : top, hz);
  for (int32_t k = 0; k < kToneTableSize; ++k) {
    table_[k] = QuantiseDouble<int16_t>(Value(static_cast<uint32_t>(k)));
  }
  return table_.get();
}

}  // namespace tessimar
