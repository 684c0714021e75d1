// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A trace drawn one pixel column at a time straight into 32-bit pixels: each column covers the
// rows of its own values and reaches halfway to each neighbour's, so consecutive columns join
// into one line (8-connected) without the painter's line stroking, which costs the signal
// window far more than its analysis. The spans are kept, so that the next picture can tell
// which columns changed, and drawn clipped to the part of the picture being painted.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace tessimar::view {

class ColumnTrace {
 public:
  // Row y of a column's value; rows grow downwards. Rows may lie outside [0, height): the trace
  // is clipped there, and still joins towards them.
  struct Span {
    int32_t top = 0;
    int32_t bottom = 0;  // inclusive, >= top
    bool operator==(const Span&) const = default;
  };
  // A rectangle of pixels, its edges inclusive.
  struct Box {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;
  };

  // The row nearest to y, clamped to [-1, height] (just outside the image at either edge), as
  // a plain add and truncation: a libm rounding call for each point costs more than its drawing.
  static int32_t Row(double y, int32_t height) {
    return static_cast<int32_t>(std::clamp(y, -1.0, static_cast<double>(height)) + 1.5) - 1;
  }

  // The trace from one row per column (a line through the points).
  void SetRows(const int32_t* rows, int32_t columns);
  // The trace from the lowest and highest row each column covers (several samples a column).
  void SetSpans(const Span* spans, int32_t columns);
  void Clear() { spans_.clear(); }  // no trace (its storage kept)

  // Writes colour over the trace's pixels inside clip, in an image of stride pixels a row.
  void Draw(uint32_t* pixels, int32_t stride, Box clip, uint32_t colour) const;

  const std::vector<Span>& spans() const { return spans_; }  // per column, joined
  bool operator==(const ColumnTrace&) const = default;

 private:
  void Join();  // spans_ holds each column's own rows: reach halfway to the neighbours
  std::vector<Span> spans_;
};

}  // namespace tessimar::view
