#pragma once
// A trace drawn one pixel column at a time straight into 32-bit pixels: each column covers the
// rows of its own values and reaches halfway to each neighbour's, so consecutive columns join
// into one line (8-connected) without the painter's line stroking, which costs the signal
// window far more than its analysis. The spans drawn are kept, so that the next picture first
// puts back only the pixels this one covered.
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

  // Writes colour over the trace's pixels in an image of width columns (at most), height rows
  // and stride pixels a row.
  void Draw(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, uint32_t colour) const;
  // Puts the pixels the trace covers back from backdrop (the same geometry as pixels); where
  // the trace covers much of the rows it spans, whole rows are put back (a row at a time is
  // far kinder to the cache than a column at a time): the caller draws everything there again.
  void Erase(uint32_t* pixels, const uint32_t* backdrop, int32_t stride, int32_t width,
             int32_t height) const;

  const std::vector<Span>& spans() const { return spans_; }  // per column, joined
  // The rows any column covers, clipped to [0, height); top > bottom when none lies inside.
  Span Rows(int32_t height) const;
  bool operator==(const ColumnTrace&) const = default;

 private:
  void Join();  // spans_ holds each column's own rows: reach halfway to the neighbours
  std::vector<Span> spans_;
};

}  // namespace tessimar::view
