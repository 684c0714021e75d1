// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/TriggeredStretch.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "view/TriggerFinder.h"

namespace tessimar::view {

bool TriggeredStretch::Read(const FrameHistory& history, int64_t heard, int32_t frames, double hz,
                            bool burst) {
  const int32_t rate = history.sampleRate();
  if (rate <= 0 || frames < 2) return false;
  // Where a trigger may lie: two periods back (one stretch when the frequency is unknown); the
  // burst may be a whole loop back (a fast sweep is at most 1.3 s).
  int32_t search = hz > 0.0 ? static_cast<int32_t>(std::ceil(2.0 * rate / hz)) + 2 : frames;
  search = std::clamp(search, 4, rate);
  const int32_t back = std::max(search, burst ? rate * 3 / 2 : 0);
  const int32_t count = back + frames + 1;
  read_.resize(static_cast<std::size_t>(count) * 2);
  if (!history.Read(heard, count, read_.data())) return false;

  std::optional<double> at;
  if (burst) {
    // The fast sweeps put their trigger burst on the right channel, in the silence before the
    // sweep.
    at = TriggerFinder(TriggerFinder::Mode::kBurst, rate / 100).Find(read_.data() + 1, 2, 1, back);
  }
  if (!at) at = TriggerFinder().Find(read_.data(), 2, back - search + 1, back);
  triggered_ = at.has_value();
  const double start = at.value_or(static_cast<double>(back));
  const auto first = static_cast<int32_t>(std::floor(start));
  const auto fraction = static_cast<float>(start - first);
  frames_.resize(static_cast<std::size_t>(frames) * 2);
  for (int32_t k = 0; k < frames; ++k) {
    const auto i = static_cast<std::size_t>(first + k) * 2;
    for (std::size_t c = 0; c < 2; ++c) {
      const float a = read_[i + c];
      const float b = read_[i + 2 + c];  // first + k + 1 <= back + frames < count
      frames_[static_cast<std::size_t>(k) * 2 + c] = a + (b - a) * fraction;
    }
  }
  return true;
}

}  // namespace tessimar::view
