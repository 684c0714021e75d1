#include "synth/BandLimitedTable.h"

#include <algorithm>
#include <cmath>

#include "synth/SampleFormat.h"
#include "synth/SpeedMode.h"

namespace tessimar {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr long double kNyquist = kSampleRate / 2;

}  // namespace

BandLimitedTable::BandLimitedTable()
    : sine_(new double[kToneTableSize]),
      sum_(new double[kToneTableSize]()),
      table_(new int16_t[kToneTableSize]()) {
  for (int32_t k = 0; k < kToneTableSize; ++k) {
    sine_[k] = std::sin(2.0 * kPi * k / kToneTableSize);
  }
}

BandLimitedTable::~BandLimitedTable() = default;

int32_t BandLimitedTable::PartialsBelowNyquist(long double hz) {
  const long double f = std::fabs(hz);
  if (!(f > 0.0L) || !std::isfinite(f)) return f > 0.0L ? 0 : kMaxPartials;
  // n x f < 22050: n = ceil(22050 / f) - 1.
  const long double n = std::ceil(kNyquist / f) - 1.0L;
  return static_cast<int32_t>(std::clamp(n, 0.0L, static_cast<long double>(kMaxPartials)));
}

double BandLimitedTable::PartialAmplitude(int32_t waveform, int32_t n) {
  if (n < 1) return 0.0;
  if (waveform == kTriangleItem) {
    if (n % 2 == 0) return 0.0;
    return (((n - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / (static_cast<double>(n) * n);
  }
  return (n % 2 == 1 ? 1.0 : -1.0) / n;
}

void BandLimitedTable::AddPartial(int32_t n, double weight) {
  if (weight == 0.0) return;
  // sin(2 pi n k / size) is entry (n k) mod size of the sine: exact, no drift along the table.
  const uint32_t step = static_cast<uint32_t>(n);
  uint32_t index = 0;
  for (int32_t k = 0; k < kToneTableSize; ++k) {
    sum_[k] += weight * sine_[index];
    index = (index + step) & (kToneTableSize - 1);
  }
}

const int16_t* BandLimitedTable::For(int32_t waveform, long double gain, long double hz) {
  if (waveform != waveform_) {
    std::fill_n(sum_.get(), kToneTableSize, 0.0);
    waveform_ = waveform;
    partials_ = 0;
    rounded_ = false;
  }
  const int32_t wanted = PartialsBelowNyquist(hz);
  if (rounded_ && gain == gain_ && partials_ == wanted) return table_.get();
  for (; partials_ < wanted; ++partials_)
    AddPartial(partials_ + 1, PartialAmplitude(waveform, partials_ + 1));
  for (; partials_ > wanted; --partials_)
    AddPartial(partials_, -PartialAmplitude(waveform, partials_));
  if (wanted == 0) {
    // Above the Nyquist frequency not even the first partial is left; the sum's rounding rests
    // are dropped with it.
    std::fill_n(sum_.get(), kToneTableSize, 0.0);
  }
  double peak = 0.0;
  for (int32_t k = 0; k < kToneTableSize; ++k) peak = std::max(peak, std::fabs(sum_[k]));
  const double scale =
      peak > 0.0 ? static_cast<double>(std::nearbyint(std::fabs(gain) * 32767.0L)) / peak : 0.0;
  const double signedScale = gain < 0.0L ? -scale : scale;
  for (int32_t k = 0; k < kToneTableSize; ++k) {
    table_[k] = static_cast<int16_t>(std::nearbyint(sum_[k] * signedScale));
  }
  gain_ = gain;
  rounded_ = true;
  return table_.get();
}

}  // namespace tessimar
