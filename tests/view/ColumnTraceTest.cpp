// SPDX-License-Identifier: GPL-3.0-or-later
// The column trace: one span of rows per pixel column, joined to its neighbours so that the
// line has no gap, drawn into pixels and put back from a backdrop, clipped to the image.
#include "view/ColumnTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tessimar::view {
namespace {

using Span = ColumnTrace::Span;

// Two columns touch when their rows overlap or meet at a corner (8-connected).
bool Joined(const Span& a, const Span& b) { return a.top <= b.bottom + 1 && b.top <= a.bottom + 1; }

TEST(ColumnTraceTest, RowsJoinHalfwayToEachNeighbour) {
  struct Case {
    std::vector<int32_t> rows;
    std::vector<Span> joined;
  };
  const Case cases[] = {
      {{5, 5, 5}, {{5, 5}, {5, 5}, {5, 5}}},  // flat: a row each
      {{0, 10}, {{0, 5}, {5, 10}}},           // steep: halfway each
      {{0, 9}, {{0, 4}, {5, 9}}},             // odd step: they meet at a corner
      {{4, 0, 4}, {{2, 4}, {0, 2}, {2, 4}}},  // a peak reaches both ways
      {{3, 4}, {{3, 3}, {4, 4}}},             // one row apart: already joined
      {{-8, 2}, {{-8, -3}, {-3, 2}}},         // rows above the image join too
  };
  for (const Case& c : cases) {
    ColumnTrace t;
    t.SetRows(c.rows.data(), static_cast<int32_t>(c.rows.size()));
    EXPECT_EQ(t.spans(), c.joined) << c.rows.front() << ", " << c.rows[1];
  }
}

TEST(ColumnTraceTest, EveryColumnTouchesTheNext) {
  // A fast zigzag with its lowest and highest row per column, as the scope's.
  std::vector<Span> own;
  for (int32_t x = 0; x < 64; ++x) {
    const int32_t a = (x * 37) % 50;
    const int32_t b = (x * 11) % 50;
    own.push_back({std::min(a, b), std::max(a, b)});
  }
  ColumnTrace t;
  t.SetSpans(own.data(), static_cast<int32_t>(own.size()));
  for (std::size_t x = 0; x < own.size(); ++x) {
    const Span& s = t.spans()[x];
    EXPECT_LE(s.top, own[x].top) << x;  // each keeps its own rows
    EXPECT_GE(s.bottom, own[x].bottom) << x;
    if (x > 0) {
      EXPECT_TRUE(Joined(t.spans()[x - 1], s)) << x;
    }
  }
}

TEST(ColumnTraceTest, DrawWritesItsRowsInsideTheClipAndNothingElse) {
  constexpr int32_t kWidth = 6;
  constexpr int32_t kHeight = 8;
  constexpr int32_t kStride = 7;  // a row longer than the image, as a padded QImage's
  using Box = ColumnTrace::Box;
  // Rows past either edge; the whole image, a part inside it, and a box reaching past the trace.
  const std::vector<int32_t> rows = {-3, 1, 2, 2, 12, 4};
  const Box clips[] = {{0, 0, kWidth - 1, kHeight - 1}, {1, 2, 3, 5}, {4, 0, kWidth + 3, 3}};
  ColumnTrace t;
  t.SetRows(rows.data(), kWidth);
  for (const Box& clip : clips) {
    std::vector<uint32_t> pixels(kStride * kHeight, 1);
    t.Draw(pixels.data(), kStride,
           {clip.left, std::max(clip.top, 0), clip.right, std::min(clip.bottom, kHeight - 1)}, 7);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kStride; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * kStride + x);
        const bool inside = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
        const bool on = inside && x < kWidth && y >= t.spans()[x].top && y <= t.spans()[x].bottom;
        EXPECT_EQ(pixels[i], on ? 7u : 1u)
            << x << "," << y << " in " << clip.left << "," << clip.top << " to " << clip.right
            << "," << clip.bottom;
      }
    }
  }
}

TEST(ColumnTraceTest, RowRoundsToTheNearestAndClampsJustOutside) {
  struct Case {
    double y;
    int32_t row;
  };
  const Case cases[] = {{0.0, 0},   {0.49, 0},   {0.51, 1},  {9.6, 10}, {-0.4, 0},
                        {-0.6, -1}, {-50.0, -1}, {11.0, 10}, {1e9, 10}};
  for (const Case& c : cases) EXPECT_EQ(ColumnTrace::Row(c.y, 10), c.row) << c.y;
}

}  // namespace
}  // namespace tessimar::view
