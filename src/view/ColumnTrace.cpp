/*
 * Keeps one inclusive row span per pixel column and paints or restores those pixels directly in an
 * image. SetRows and SetSpans replace the spans and run Join, which widens them until neighbours
 * meet; Draw, Erase and Rows clip the stored spans to the image without changing them. Erase has
 * to run while the spans are still the ones drawn, so before the next SetRows, SetSpans or Clear.
 */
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

ColumnTrace::Span ColumnTrace::Rows(int32_t height) const {
  // Starts inverted, so a trace without columns returns top > bottom.
  Span rows{height, -1};
  for (const Span& s : spans_) {
    rows.top = std::min(rows.top, std::max(s.top, 0));
    rows.bottom = std::max(rows.bottom, std::min(s.bottom, height - 1));
  }
  return rows;
}

void ColumnTrace::Draw(uint32_t* pixels, int32_t stride, int32_t width, int32_t height,
                       uint32_t colour) const {
  const auto columns = std::min<int32_t>(width, static_cast<int32_t>(spans_.size()));
  for (int32_t x = 0; x < columns; ++x) {
    const Span& s = spans_[static_cast<std::size_t>(x)];
    const int32_t top = std::max(s.top, 0);
    const int32_t bottom = std::min(s.bottom, height - 1);
    for (int32_t y = top; y <= bottom; ++y)
      pixels[static_cast<std::size_t>(y) * stride + x] = colour;
  }
}

void ColumnTrace::Erase(uint32_t* pixels, const uint32_t* backdrop, int32_t stride, int32_t width,
                        int32_t height) const {
  const auto columns = std::min<int32_t>(width, static_cast<int32_t>(spans_.size()));
  int64_t covered = 0;
  for (int32_t x = 0; x < columns; ++x) {
    const Span& s = spans_[static_cast<std::size_t>(x)];
    covered += std::max(0, std::min(s.bottom, height - 1) - std::max(s.top, 0) + 1);
  }
  const Span rows = Rows(height);
  if (rows.top <= rows.bottom &&
      covered * 8 >= static_cast<int64_t>(rows.bottom - rows.top + 1) * width) {
    // Reached when at least an eighth of the rows' pixels are covered: 10000 for 100 rows of width
    // 800. Full strides are copied, so both buffers must hold a whole stride for the last row too.
    const auto from = static_cast<std::size_t>(rows.top) * stride;
    const auto count = static_cast<std::size_t>(rows.bottom - rows.top + 1) * stride;
    std::copy_n(backdrop + from, count, pixels + from);
    return;
  }
  for (int32_t x = 0; x < columns; ++x) {
    const Span& s = spans_[static_cast<std::size_t>(x)];
    const int32_t top = std::max(s.top, 0);
    const int32_t bottom = std::min(s.bottom, height - 1);
    for (int32_t y = top; y <= bottom; ++y) {
      const auto i = static_cast<std::size_t>(y) * stride + x;
      pixels[i] = backdrop[i];
    }
  }
}

}  // namespace tessimar::view
