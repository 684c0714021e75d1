// What a signal view has painted after a picture: the changed strips made into a few boxes
// that cover every changed pixel, one box for a trace across the view, separate boxes for
// changes far apart (not the whole view between them), nothing for no change.
#include <QRegion>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/ViewPicture.h"

namespace tessimar::app {
namespace {

constexpr int kColumns = 440;
constexpr int kRows = 240;

struct Case {
  const char* name;
  std::vector<std::pair<int, int>> marks;  // changed pixels (x, y)
  int rects;                               // boxes of the region
  int64_t mostPixels;                      // the region covers at most this many pixels
};

int64_t PixelsOf(const QRegion& region) {
  int64_t pixels = 0;
  for (const QRect& r : region) pixels += static_cast<int64_t>(r.width()) * r.height();
  return pixels;
}

TEST(ChangedStripsTest, AFewBoxesCoverEveryChangedPixel) {
  std::vector<std::pair<int, int>> wave;  // a trace across the view, one row a column
  for (int x = 0; x < kColumns; ++x) wave.emplace_back(x, 20 + (x * 7) % 200);
  std::vector<std::pair<int, int>> stair;  // neighbours a few rows apart: cheaper as one box
  for (int x = 64; x < 192; ++x) stair.emplace_back(x, 100 + x / 32);
  const Case cases[] = {
      {"nothing changed", {}, 0, 0},
      {"one pixel", {{5, 7}}, 1, 32},
      {"two dots far apart", {{3, 10}, {430, 230}}, 2, 64},
      {"a trace across the view", wave, 1, int64_t{kColumns} * kRows},
      {"a stair of neighbours", stair, 1, 128 * 8},
      {"the last, narrow strip",
       {{kColumns - 1, 0}, {kColumns - 1, kRows - 1}},
       1,
       int64_t{kColumns % 32} * kRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangedStrips strips;
    strips.Start(kColumns, kRows);
    for (const auto& [x, y] : c.marks) strips.Mark(x, y);
    const QPoint offset(11, 3);
    const QRegion region = strips.Region(offset);
    for (const auto& [x, y] : c.marks) EXPECT_TRUE(region.contains(QPoint(x, y) + offset));
    if (!region.isEmpty()) {
      EXPECT_TRUE(QRect(offset, QSize(kColumns, kRows)).contains(region.boundingRect()));
    }
    EXPECT_EQ(region.rectCount(), c.rects);
    EXPECT_LE(PixelsOf(region), c.mostPixels);
  }
}

}  // namespace
}  // namespace tessimar::app
