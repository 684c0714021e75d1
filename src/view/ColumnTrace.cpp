// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/ColumnTrace.h"

#include <algorithm>

namespace tessimar::view {

void ColumnTrace::SetRows(const int32_t* rows, int32_t columns) {
  spans_.resize(static_cast<std::size_t>(std::max(columns, 0)));
  for (int32_t x = 0; x < columns; ++x) spans_[static_cast<std::size_t>(x)] = {rows[x], rows[x]};
  Join();
}

void ColumnTrace::SetSpans(const Span* spans, int32_t columns) {
  spans_.assign(spans, spans + std::max(columns, 0));
  for (Span& s : spans_) {
    if (s.bottom < s.top) std::swap(s.top, s.bottom);
  }
  Join();
}

void ColumnTrace::Join() {
  // From the columns' own rows (kept aside), each column reaches halfway towards a neighbour
  // that lies wholly above or below it: the upper of the two takes the rows down to the middle
  // (rounded down), the lower those from the middle (rounded up), so they touch.
  const auto n = spans_.size();
  if (n < 2) return;
  Span before = spans_[0];
  for (std::size_t x = 0; x < n; ++x) {
    const Span own = spans_[x];
    Span& s = spans_[x];
    const auto reach = [&](const Span& other) {
      // Own rows 5 and 10 side by side: the upper column grows down to 7, the lower one up to 8.
      // The shift rounds downwards for negative rows too, so spans above the image still touch.
      if (other.bottom < own.top) s.top = std::min(s.top, (other.bottom + own.top + 1) >> 1);
      if (other.top > own.bottom) s.bottom = std::max(s.bottom, (own.bottom + other.top) >> 1);
    };
    if (x > 0) reach(before);
    if (x + 1 < n) reach(spans_[x + 1]);
    // spans_[x] may be widened by now, so the next column compares itself with this copy instead.
    before = own;
  }
}

void ColumnTrace::Draw(uint32_t* pixels, int32_t stride, Box clip, uint32_t colour) const {
  const int32_t left = std::max(clip.left, 0);
  const int32_t right = std::min(clip.right, static_cast<int32_t>(spans_.size()) - 1);
  for (int32_t x = left; x <= right; ++x) {
    const Span& s = spans_[static_cast<std::size_t>(x)];
    const int32_t top = std::max(s.top, clip.top);
    const int32_t bottom = std::min(s.bottom, clip.bottom);
    for (int32_t y = top; y <= bottom; ++y)
      pixels[static_cast<std::size_t>(y) * stride + x] = colour;
  }
}

}  // namespace tessimar::view
